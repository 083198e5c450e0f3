// Member access of the document core over the data manager's JSON object.
#pragma once

// Member access of the document core over the data manager's JSON object. Reads never add the
// members they look for, and every object taken out is a detached copy that the caller stores
// back explicitly, so nothing depends on the write-through links of children.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/calendar/CalendarSettings.h"
#include "core/json/CJsonObject.h"

namespace pelor::ubodatamanager {
class CalendarPageCreator;
}

namespace pelor::ubodatamanager::document {

using json::CJsonObject;

// A value that is no object becomes null (an empty object at its first member write), so that
// member writes cannot fail on it.
void Objectify(CJsonObject& object);
void Objectify(std::vector<CJsonObject>& objects);

// The object under key as a detached copy; an empty value when the member is absent, null or no
// object.
CJsonObject ObjectAt(CJsonObject& parent, const std::string& key);
// The object at the path of member names, each step as ObjectAt.
CJsonObject ObjectAt(CJsonObject& root, std::initializer_list<const char*> path);
// Stores value as the object at the path, creating the objects on the way.
void SetObjectAt(CJsonObject& root, std::initializer_list<const char*> path,
                 const CJsonObject& value);
// The elements of the array under key as detached copies, unchanged; none when it is absent or
// no array.
std::vector<CJsonObject> ArrayAt(CJsonObject& parent, const std::string& key);
// The member as text (numbers written in decimal); "" when absent or of another kind.
std::string TextAt(CJsonObject& parent, const std::string& key);
std::string ToText(const CJsonObject& object);

// Of a "defaultCalendarSettings" object: the item groups, and the months per page (0 when the
// text holds no number).
CalendarItemsList CalendarGroupsOf(CJsonObject& calendarSettings);
int LayoutMonthsOf(CJsonObject& calendarSettings);
// Page index of the calendar filled from source; source itself when it is empty or the filling
// gives nothing.
std::string CalendarPage(CalendarPageCreator& creator, const std::string& source, int index);

}  // namespace pelor::ubodatamanager::document
