// A record that keeps its own JSON object, shared with its copies.
#pragma once

#include <memory>
#include <string>

#include "json/CJsonObject.h"

namespace pelor::sdk::rendering::json {

// A record that keeps its own JSON object, shared with its copies. GetJsonObject writes the
// record's fields into that object and answers the object itself, so members that someone
// else put there stay beside the fields.
class IJsonSerializable {
public:
    virtual ~IJsonSerializable() = default;

    // The fields written first, then the object's compact text.
    virtual std::string CreateJsonString() { return GetJsonObject()->ToJsonString(); }
    virtual std::shared_ptr<CJsonObject> GetJsonObject() = 0;
    virtual void InitWithJson() = 0;
};

}  // namespace pelor::sdk::rendering::json
