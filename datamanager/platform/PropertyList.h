// Property-list files holding one dictionary of texts.
#pragma once

// Property-list files holding one dictionary of texts (libplist): XML and binary lists are
// read, XML lists are written, atomically.
#include <map>
#include <optional>
#include <string>

namespace pelor::ubodatamanager::platform {

using StringDictionary = std::map<std::string, std::string>;

// The dictionary of the list at path; none when the file is missing, unreadable or holds no
// dictionary. Entries whose values are not texts are left out.
std::optional<StringDictionary> ReadPropertyList(const std::string& path);

// Writes the dictionary as an XML property list in place of the file at path (a temporary file
// in the same folder renamed over it). False when it could not be written.
bool WritePropertyList(const std::string& path, const StringDictionary& dictionary);

}  // namespace pelor::ubodatamanager::platform
