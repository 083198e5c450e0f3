// Member access of the document core over the data manager's JSON object.
#include "core/document/DocumentJson.h"

#include "core/calendar/CalendarPageCreator.h"

namespace pelor::ubodatamanager::document {

// Reads and edits a JSON tree by value. Reading a path copies one level after another out of its
// parent, while writing one copies the same chain and then stores each level back, innermost
// first. On top of that, the calendar functions turn settings into item groups and a month count,
// and pass page text through the creator. An object taken out has no effect on its parent until it
// is stored again.
void Objectify(CJsonObject& object) {
    if (!object.IsObject()) {
        object = CJsonObject();
    }
}

void Objectify(std::vector<CJsonObject>& objects) {
    for (CJsonObject& object : objects) {
        Objectify(object);
    }
}

CJsonObject ObjectAt(CJsonObject& parent, const std::string& key) {
    CJsonObject child;
    if (parent.Exists(key)) {
        parent.GetObjectValue(child, key);
        // Detached before Objectify runs, so that a replacement made there stays in the copy.
        child.InitForSerialize();
        Objectify(child);
    }
    return child;
}

CJsonObject ObjectAt(CJsonObject& root, std::initializer_list<const char*> path) {
    // An empty path names the root itself; the test also keeps the dereference of the first key
    // below valid.
    if (path.size() == 0) {
        CJsonObject copy = root;
        copy.InitForSerialize();
        return copy;
    }
    auto key = path.begin();
    CJsonObject current = ObjectAt(root, *key);
    for (++key; key != path.end(); ++key) {
        // The child is returned by value before current is overwritten. Once a member is missing,
        // the remaining steps search an empty value and the result stays empty.
        current = ObjectAt(current, *key);
    }
    return current;
}

namespace {

// Needs at least one name between first and last, which the public overload ensures. For the path
// a, b, c it copies a and then b, sets c in b, then stores b into a and a into the parent, so the
// other members at each level are kept.
void SetObjectAt(CJsonObject& parent, const char* const* first, const char* const* last,
                 const CJsonObject& value) {
    if (last - first == 1) {
        parent.SetObjectValue(*first, value);
        return;
    }
    CJsonObject child = ObjectAt(parent, *first);
    SetObjectAt(child, first + 1, last, value);
    parent.SetObjectValue(*first, child);
}

}  // namespace

void SetObjectAt(CJsonObject& root, std::initializer_list<const char*> path,
                 const CJsonObject& value) {
    // Without a name there is no member to store under, so the root is left as it is.
    if (path.size() == 0) {
        return;
    }
    SetObjectAt(root, path.begin(), path.end(), value);
}

std::vector<CJsonObject> ArrayAt(CJsonObject& parent, const std::string& key) {
    std::vector<CJsonObject> elements;
    if (parent.Exists(key)) {
        parent.GetObjectArrayValue(elements, key);
        // Elements are detached but not passed through Objectify, so plain strings or numbers
        // survive; callers that need objects convert them.
        for (CJsonObject& element : elements) {
            element.InitForSerialize();
        }
    }
    return elements;
}

std::string TextAt(CJsonObject& parent, const std::string& key) {
    std::string text;
    if (parent.Exists(key)) {
        parent.GetStringValue(text, key);
    }
    return text;
}

std::string ToText(const CJsonObject& object) {
    std::string text;
    object.ToJsonString(text);
    return text;
}

CalendarItemsList CalendarGroupsOf(CJsonObject& calendarSettings) {
    CalendarItemsList groups;
    for (CJsonObject& groupObject : ArrayAt(calendarSettings, "calendaritemslist")) {
        Objectify(groupObject);
        auto group = CalendarItems::createInstance();
        group->basismonth = TextAt(groupObject, "basismonth");
        // The same key names the list of groups in the settings and the list of items in each
        // group. An element that is no object still gives an entry, with empty texts.
        for (CJsonObject& itemObject : ArrayAt(groupObject, "calendaritemslist")) {
            Objectify(itemObject);
            auto item = CalendarItem::createInstance();
            item->objectid = TextAt(itemObject, "objectid");
            item->itemtype = TextAt(itemObject, "itemtype");
            group->items.push_back(item);
        }
        groups.push_back(group);
    }
    return groups;
}

int LayoutMonthsOf(CJsonObject& calendarSettings) {
    int months = 0;
    if (!ReadLeadingInt(TextAt(calendarSettings, "layoutmonths"), months)) {
        // Discards whatever a failed parse may have left in months.
        months = 0;
    }
    return months;
}

std::string CalendarPage(CalendarPageCreator& creator, const std::string& source, int index) {
    if (source.empty()) {
        return source;
    }
    std::string page;
    creator.createPage(page, source, index);
    // Returned as itself, so that the page is moved out rather than copied.
    if (page.empty()) {
        return source;
    }
    return page;
}

}  // namespace pelor::ubodatamanager::document
