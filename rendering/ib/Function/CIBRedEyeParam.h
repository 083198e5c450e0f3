#pragma once

// The red-eye parameter set: the detector loads one of its presets into it before every pass,
// and the correction sets the two strengths for the job's level. Every parameter is 0 until a
// preset is loaded.
class CIBRedEyeParam {
public:
    CIBRedEyeParam() = default;
    CIBRedEyeParam(const CIBRedEyeParam&) = default;
    CIBRedEyeParam& operator=(const CIBRedEyeParam&) = default;
    virtual ~CIBRedEyeParam() {}

    // Load the detection preset of the automatic photo fix, respectively of the automatic
    // red-eye removal. Until the red-eye detector lands, both presets are the empty set.
    void IBSubRedEyeGetDefaultParamsforAIF() { *this = CIBRedEyeParam(); }
    void IBSubRedEyeGetDefaultParams() { *this = CIBRedEyeParam(); }

    double lumaStrength = 0.0;
    double chromaStrength = 0.0;
};
