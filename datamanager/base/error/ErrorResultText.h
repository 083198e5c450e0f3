// The error result text of every failed command and its families.
#pragma once

#include <string>

namespace pelor::ubodatamanager {

// Families of the error result text: the first four digits of "errorCode".
constexpr const char* kErrorFamilyDataManager = "1002";
constexpr const char* kErrorFamilyContentService = "1021";
constexpr const char* kErrorFamilyCloudConnect = "1022";

// { "errorCode" : "<family><number as %04d>", "errorMessage" : "<message>" }, the message
// written as a JSON string (invalid UTF-8 as U+FFFD), so the text always parses.
std::string CreateErrorResultText(const char* family, int number, const std::string& message);

}  // namespace pelor::ubodatamanager
