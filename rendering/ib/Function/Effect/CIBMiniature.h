#pragma once

// The miniature effect: a sharp horizontal band in a blurred picture, so that the scene looks
// like a model.
class CIBMiniature {
public:
    CIBMiniature() = default;
    ~CIBMiniature() = default;

    // The width of the sharp band for a level: 44, 29 and 14 for levels 1 to 3, 0 for any other.
    int getMiniatureWidth(int level) const;
};
