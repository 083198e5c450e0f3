// Decides the scene the parameter making uses and the Exif facts that steer it.
#pragma once

class CIBParamPrv;

// Decides the scene the parameter making uses and the Exif facts that steer it: the camera's
// Exif record counts when the use-Exif flag is on and the Exif version lies in 2.20 .. 2.99,
// otherwise the scene comes from the classification (only above confidence 30); a manual scene
// overrides both. Reads the block's Exif record and scene output; no failure.
void CIB_ExifControl(CIBParamPrv* prv);
// A final step the engine offers; it does nothing and nothing calls it.
void CIB_FinalSCT(CIBParamPrv* prv);
