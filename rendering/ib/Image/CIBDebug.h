// A debug record without data; the engine hands it around and never reads it.
#pragma once

// A debug record without data; the engine hands it around and never reads it.
class CIBDebug {
public:
    virtual ~CIBDebug() {}
};
