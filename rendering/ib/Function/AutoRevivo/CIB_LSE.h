// Light-source estimation and colour adaptation of the automatic fix.
#pragma once

class CIBParamPrv;
class CIBImagesRAW8_0;
class CIBImageYCC24;

// Light-source estimation and colour adaptation of the automatic fix. Y, Cb, Cr are the
// engine's YCC24 values (Y 0..255, Cb and Cr signed); the block fields are named in
// CIBParamPrv.h (colorTemperature, lseColors, cam02Param, cam02Table, lseResults, ...).

// The tables the estimate and the parameter side read. Temperatures index 0..5 are 3000..8000 K;
// the white chroma has seven points (3000, 4000, 5000, 5500, 6000, 7000, 8000 K).
struct LSETables {
    double whiteTemperature[7];
    double whiteCb[7];
    double whiteCr[7];
    int greyDark[6][3];  // R, G, B of the reference colours under each illuminant
    int greyBright[6][3];
    int skinDark[6][3];
    int skinBright[6][3];
    int greyLimit[6];  // segment limits of the two reference lines
    int skinLimit[6];
    double referenceSkin[6][3];  // R, G, B of the cast cancel's reference skin
};
// The library's tables, or the ones a test put in their place.
const LSETables& CIB_LSETables();
// Puts a test's tables in the library's place; null restores the library's.
void CIB_LSEReplaceTables(const LSETables* tables);

// The estimate from an R,G,B image and its Y,Cb,Cr form of the same size: colorTemperature
// (kelvin, or the statuses 10000 no estimate, 20000 faces, 30000 no skin near the highlight,
// 40000 black skin), the highlight and skin colours, faceColorStrength (lseReliability) and
// indoorReliability. Only memory exhaustion (code 2) and a non-finite result (15) throw.
void CIB_LSESensing(CIBImagesRAW8_0* rgb, CIBImageYCC24* ycc, CIBParamPrv* prv);
// Percent from the bluish flat parts of the analysis; written to indoorReliability and returned.
int CIB_LSEIndoorReliability(CIBParamPrv* prv);
// The highlight colour of the 36 part colours (blockColors).
void CIB_LSECalcHLP(int& y, int& cb, int& cr, CIBParamPrv* prv);

// The cast cancel, then the adaptation; nothing when colorTemperature is 10000 or more.
void CIB_LSEMakeParam(CIBParamPrv* prv);
void CIB_LSEMakeParamCancel(CIBParamPrv* prv);
void CIB_LSEMakeParamCam02(CIBParamPrv* prv);
// The nearest preferred skin chroma: the point itself inside the skin region, else the first
// point inside on the way towards (-17, 22), else the point itself.
void CIB_LSECalcTargetSkinColor(double cb, double cr, double& outCb, double& outCr);
// The cast cancel of one colour by the block's matrix and per-level weights.
void ApplyCanselingforFace(double y, double cb, double cr, double& outY, double& outCb,
                           double& outCr, CIBParamPrv* prv);
// The cast cancel followed by the chromatic adaptation from the given white to D65.
void ApplyCIECAMO2(double y, double cb, double cr, double& outY, double& outCb, double& outCr,
                   double whiteX, double whiteY, double whiteZ, double degree, CIBParamPrv* prv);

// Viewing conditions of the CIECAM02 model. A D outside 0..1 is computed from F and La.
struct TCLViewingConditions {
    double Yb;
    double F;
    double c;
    double Nc;
    double La;
    double D;
    double whiteX;
    double whiteY;
    double whiteZ;
};
// CIECAM02 forward (X, Y, Z on 0..100 to J, C, h in degrees) and inverse on `count` colours of
// three doubles; a null record takes Yb 18, F 1, c 0.69, Nc 1, La 20, D computed, white D50.
// Null arrays, count 0, Yb 0, white Y 0, a negative achromatic response or J: code 16; a
// non-finite result: code 15.
void TCLTransformXYZtoJCH(const double* xyz, double* jch, const TCLViewingConditions* vc,
                          int count);
void TCLTransformJCHtoXYZ(const double* jch, double* xyz, const TCLViewingConditions* vc,
                          int count);
// Chromatic adaptation of one colour from the given white to D65 (in place); a failure of the
// model leaves the colour unchanged.
void CIECAM02(double whiteX, double whiteY, double whiteZ, double degree, double& y, double& cb,
              double& cr);
// Y,Cb,Cr <-> X,Y,Z (0..100) through sRGB, the curves continued to negative values.
void YCCtoXYZ(double y, double cb, double cr, double& X, double& Y, double& Z);
void XYZtoYCC(double X, double Y, double Z, double& y, double& cb, double& cr);
// CIE 1976 L*a*b* of X, Y, Z (0..100) against the white Xn, Yn, Zn, and back.
void XYZtoLAB(double* lab, double X, double Y, double Z, double Xn, double Yn, double Zn);
void LABtoXYZ(double* xyz, double L, double a, double b, double Xn, double Yn, double Zn);
// Diagnostic: appends eleven lines for a ramp of test colours to "LSEtestCIECAM02.csv" in the
// current directory. Nothing calls it.
void CIB_LSETestCIECAM02();
