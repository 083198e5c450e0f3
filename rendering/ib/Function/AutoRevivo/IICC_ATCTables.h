// The sixteen byte-coded tone-curve tables of the library (scripts/make_atc_tables.py).
#pragma once

#include "Function/AutoRevivo/IICC_ATC.h"

// The sixteen byte-coded tone-curve tables of the library (scripts/make_atc_tables.py). A PP
// table and its CP form are one array; Flash Landscape and Flash Portrait are the plain ones.
extern const unsigned char* const ucIICC_ATCTBL_StandardPP;
extern const unsigned char* const ucIICC_ATCTBL_StandardCP;
extern const unsigned char* const ucIICC_ATCTBL_FlashStandardPP;
extern const unsigned char* const ucIICC_ATCTBL_FlashStandardCP;
extern const unsigned char* const ucIICC_ATCTBL_LandscapePP;
extern const unsigned char* const ucIICC_ATCTBL_LandscapeCP;
extern const unsigned char* const ucIICC_ATCTBL_FlashLandscapePP;
extern const unsigned char* const ucIICC_ATCTBL_FlashLandscapeCP;
extern const unsigned char* const ucIICC_ATCTBL_PortraitPP;
extern const unsigned char* const ucIICC_ATCTBL_PortraitCP;
extern const unsigned char* const ucIICC_ATCTBL_FlashPortraitPP;
extern const unsigned char* const ucIICC_ATCTBL_FlashPortraitCP;
extern const unsigned char* const ucIICC_ATCTBL_NightscenePP;
extern const unsigned char* const ucIICC_ATCTBL_NightsceneCP;
extern const unsigned char* const ucIICC_ATCTBL_FlashNightscenePP;
extern const unsigned char* const ucIICC_ATCTBL_FlashNightsceneCP;
