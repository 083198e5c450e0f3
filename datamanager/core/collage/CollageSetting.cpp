// The collage layout engine: photos laid out on one print as a mosaic.
#include "core/collage/CollageSetting.h"

#include <cstdlib>

namespace pelor::ubodatamanager {

namespace {

// Arranges up to 20 photos on one print by growing a box: the first photo is the box, and groups
// of one to six photos are attached to its sides as strips that fit the side exactly up to
// rounding. The calls share g_State, so their order matters: SetCollageType sets the limit,
// InitializeCollagePrint drops the photos and sets the frame, AddCollageImage registers photos,
// the calculation runs, and GetCollageLayout reads rectangles by id. A calculation makes up to 25
// attempts, each with another photo order and other sides, scales the box into the frame and
// scores it. It stops at the first good layout or ends with the best one kept.
constexpr std::uint32_t kMaxRecords = 20;
// Below any score an attempt can reach, so the first layout scored after a reset is kept.
constexpr std::int32_t kLowestScore = -2147483647;
// Percent of the frame the photos' box must cover to be accepted at once; a retry lowers it by 5
// per step.
constexpr std::int32_t kDefaultThreshold = 80;
constexpr std::uint32_t kMaxAttempts = 25;
// After this many continued calculations in a row the next one starts over from the reset state.
constexpr std::uint32_t kMaxContinuousCalls = 35;

// The side of the box a strip is attached to. Left and right strips span the box height and widen
// it; top and bottom strips span its width and make it taller.
constexpr PUT_DIRECTION_N kLeft = 0;
constexpr PUT_DIRECTION_N kTop = 1;
constexpr PUT_DIRECTION_N kRight = 2;
constexpr PUT_DIRECTION_N kBottom = 3;

constexpr SEARCH_IMAGE_PRIORITY_N kPortraitFirst = 1;
constexpr SEARCH_IMAGE_PRIORITY_N kLandscapeFirst = 2;
// Matches no shape, so the search ends with the first free photo.
constexpr SEARCH_IMAGE_PRIORITY_N kFirstFree = 0;

// Marks of _UsedArray.
constexpr std::uint32_t kNoPhoto = 0;
constexpr std::uint32_t kFree = 1;
constexpr std::uint32_t kPlaced = 2;

// Row n: the sizes of the groups placed one after another for n photos; column 0 is the first
// photo alone and a 0 ends the row.
constexpr std::uint8_t USE_IMAGE_ARRAY[21][7] = {
    {0},
    {1},
    {1, 1},
    {1, 1, 1},
    {1, 3},
    {1, 1, 3},
    {1, 2, 3},
    {1, 1, 3, 2},
    {1, 1, 3, 3},
    {1, 2, 3, 3},
    {1, 1, 3, 5},
    {1, 2, 3, 5},
    {1, 2, 3, 6},
    {1, 3, 3, 6},
    {1, 3, 4, 6},
    {1, 2, 2, 4, 6},
    {1, 2, 3, 4, 6},
    {1, 2, 3, 5, 6},
    {1, 2, 2, 3, 4, 6},
    {1, 1, 3, 3, 5, 6},
    {1, 2, 3, 3, 5, 6},
};

// Every row must place exactly its photos, one pick per photo, so that no pick ever runs out of
// free photos.
constexpr bool GroupRowsAddUp() {
    for (std::uint32_t n = 0; n <= kMaxRecords; ++n) {
        std::uint32_t sum = 0;
        std::uint32_t column = 0;
        for (; column < 7 && USE_IMAGE_ARRAY[n][column] != 0; ++column) {
            sum += USE_IMAGE_ARRAY[n][column];
        }
        // The column test catches a row without its closing 0, which the placing loop needs to
        // recognise the last group. The first group must be 1 because PlaceAllGroups places the
        // first photo by itself.
        if (sum != n || column == 7 || (n > 0 && USE_IMAGE_ARRAY[n][0] != 1)) {
            return false;
        }
    }
    return true;
}
static_assert(GroupRowsAddUp(), "every group row adds up to its photo count and ends in 0");

// Arrangement of each three-photo group: 0 in a line, 1 a portrait beside two landscapes, 2 a
// landscape above or below two portraits. Only the first 18 entries are walked.
constexpr std::uint8_t ROTATE_PATTERN_ARRAY3[20] = {0, 1, 2, 2, 0, 1, 1, 2, 0, 0,
                                                    2, 1, 1, 0, 2, 2, 1, 0, 0, 0};
constexpr std::uint8_t kLastArraySwitch = 17;

// Bit c chooses the side at step c of an 8-step counter.
constexpr std::uint8_t kSidePattern = 0xB4;

struct CollageState {
    // Stays 0 until SetCollageType is called, and until then AddCollageImage refuses each photo.
    std::uint32_t _MaxImageNum = 0;
    std::uint32_t _AllImageNum = 0;
    // Set when a layout has been fitted to the print and cleared by InitializeCollagePrint;
    // GetCollageLayout answers nothing while it is 0.
    std::uint8_t _fCalculated = 0;
    // The photos in the order of the current attempt. Each attempt shuffles this array in place,
    // so a position means the same photo only within one attempt.
    IMAGE_INFO_T _InputFileInfo[kMaxRecords] = {};
    // The photos in the order they were added, used to find duplicate ids and to undo the
    // shuffling on a reset.
    IMAGE_INFO_T _OriginalFileInfo[kMaxRecords] = {};
    std::uint32_t _PrintSize[2] = {};
    // Width and height of the frame the layout is computed in: the print less 200 a side, with the
    // sides swapped when _fRotateLayout is 1.
    std::uint32_t _BaseSize[2] = {};
    std::uint8_t _fRotateLayout = 0;
    // Photos per print. 999 photos at 8 a print need 998 / 8 + 1 = 125 entries, so the count
    // limit, the smaller print limit and this size belong together.
    std::uint8_t _PrintNum[125] = {};
    // Frame width at the last reset. A calculation with another width resets the rotating state;
    // the height is not compared.
    std::uint32_t _PrevWidth = 0;
    std::uint32_t _ContinuousCount = 0;
    // The layout in force, indexed by placing order and not by the order of adding. During an
    // attempt it holds box coordinates, afterwards print coordinates.
    IMAGE_LAYOUT_T _ResultInfo[kMaxRecords] = {};
    // The best layout that was not accepted at once. It outlives a calculation, and its score
    // stands until a reset or a new print.
    IMAGE_LAYOUT_T _BackUpInfo[kMaxRecords] = {};
    // Photos laid out in each of the two layouts: the entries after them are left over from
    // calculations with more photos, possibly on another print, and are never answered.
    std::uint32_t _ResultNum = 0;
    std::uint32_t _BackUpNum = 0;
    std::int32_t _BackUpMaxScore = kLowestScore;
    std::int32_t _Space_Threshold = kDefaultThreshold;
    // Moves on by one photo per attempt, so that successive attempts begin with different photos.
    std::uint32_t _StartImageNum = 0;
    std::uint8_t _fShuffleDirection = 0;
    // Flips per attempt: whether the second group goes above or below the first photo (0) or
    // beside it (1).
    std::uint8_t _fSecondYoko = 0;
    // Step counters into kSidePattern, 0 to 7. They run on across attempts and calls, which makes
    // repeated layouts differ.
    std::uint8_t _NextTop = 0;
    std::uint8_t _NextLeft = 0;
    // Next entry of ROTATE_PATTERN_ARRAY3, 0 to 17, also carried on across attempts.
    std::uint8_t _ArraySwitch = 0;
    std::uint8_t _NextPortraitSide = 0;
    std::uint8_t _NextLandscapeSide = 0;
    // The box around the photos placed so far. Strips on the left and top push its edges below 0;
    // FitToPrint moves it back to the origin.
    IMAGE_AREA_T _SelectedImageArea = {};
    // Width and height of _SelectedImageArea. The strip code reads them as the span to fill, so
    // they must be refreshed whenever the area changes.
    IMAGE_SIZE_T _SelectedImageInfo = {};
    // One mark per position in _InputFileInfo. The zero default means no photo, so unused
    // positions are skipped by the searches.
    std::uint32_t _UsedArray[kMaxRecords] = {};
};

// The one state shared by all calls, with no lock around it: a second thread would disturb a
// running calculation.
CollageState g_State;

// Quotient that is 0 for a zero divisor; the divisors it guards are box sides, which the layout
// keeps well above 0.
std::int64_t Quot(std::int64_t numerator, std::int64_t denominator) {
    return denominator != 0 ? numerator / denominator : 0;
}

// Does no range check. Coordinates are computed in 64 bits and stored in 32, which relies on the
// working box being kept small by Normalise.
std::int32_t Narrow(std::int64_t value) {
    return static_cast<std::int32_t>(value);
}

// Answers the side bit at the counter's step and advances the counter.
bool NextSideBit(std::uint8_t& counter) {
    // Steps 0 to 7 of 0xB4 give 0, 0, 1, 0, 1, 1, 0, 1: both sides come up four times in a cycle,
    // but not in simple alternation.
    const bool set = ((kSidePattern >> counter) & 1) != 0;
    counter = static_cast<std::uint8_t>((counter + 1) & 7);
    return set;
}

// Has its own counter, apart from the one for left and right, so the two sequences advance
// independently. From a reset the first four answers are bottom, bottom, top, bottom.
PUT_DIRECTION_N NextVerticalSide() {
    return NextSideBit(g_State._NextTop) ? kTop : kBottom;
}
PUT_DIRECTION_N NextHorizontalSide() {
    return NextSideBit(g_State._NextLeft) ? kLeft : kRight;
}
// Tells where the strip is attached, not its shape: a horizontal strip stands upright beside the
// box, which is why portraits are preferred for it.
bool IsHorizontal(PUT_DIRECTION_N side) {
    return side == kLeft || side == kRight;
}

// The position must come from a search that found a photo; -1 would read before the array. The
// group table guarantees one free photo per pick.
const IMAGE_INFO_T& Photo(int position) {
    return g_State._InputFileInfo[position];
}
// Width as a percentage of height: 4000 x 3000 gives 133, 3000 x 4000 gives 75. The 1:3 limit in
// AddCollageImage keeps it between 33 and 300, so sums of it can serve as divisors.
std::int64_t Wp(int position) {
    return static_cast<std::int64_t>(Photo(position).width) * 100 / Photo(position).height;
}
// The inverse proportion, height as a percentage of width, used where photos share a width and
// their heights add up.
std::int64_t Hp(int position) {
    return static_cast<std::int64_t>(Photo(position).height) * 100 / Photo(position).width;
}

void TakeSize(const IMAGE_AREA_T* area, IMAGE_SIZE_T* size) {
    size->width = static_cast<std::uint32_t>(area->right - area->left);
    size->height = static_cast<std::uint32_t>(area->bottom - area->top);
}

// The first free position whose photo has the wanted shape, else the first free one; marks it
// placed. -1 when nothing is free.
int _SearchTargetImage(SEARCH_IMAGE_PRIORITY_N priority) {
    // Kept from the same pass, so one loop finds both the wanted shape and the substitute.
    int fallback = -1;
    for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
        if (g_State._UsedArray[i] != kFree) {
            continue;
        }
        if (fallback < 0) {
            fallback = static_cast<int>(i);
        }
        const IMAGE_INFO_T& photo = g_State._InputFileInfo[i];
        // A square photo is neither portrait nor landscape, so it is picked just as the
        // substitute.
        if ((priority == kPortraitFirst && photo.height > photo.width) ||
            (priority == kLandscapeFirst && photo.width > photo.height)) {
            g_State._UsedArray[i] = kPlaced;
            return static_cast<int>(i);
        }
    }
    if (fallback >= 0) {
        g_State._UsedArray[fallback] = kPlaced;
    }
    return fallback;
}

// Counts free photos, so callers that arrange by the count must ask before they pick; each pick
// takes a photo out of the count.
std::uint32_t _GetNumOfAspectImage(bool landscape) {
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
        const IMAGE_INFO_T& photo = g_State._InputFileInfo[i];
        if (g_State._UsedArray[i] == kFree &&
            (landscape ? photo.width > photo.height : photo.height > photo.width)) {
            ++count;
        }
    }
    return count;
}

// One photo of a strip, its box relative to the strip's origin.
struct Slot {
    // Position in _InputFileInfo, not the index of the record to write.
    int position;
    std::int64_t left, top, right, bottom;
};

// Grows the box by a strip of the given thickness on side and answers the strip's origin.
void AttachStrip(PUT_DIRECTION_N side, std::int64_t thickness, IMAGE_AREA_T* area,
                 IMAGE_SIZE_T* size, std::int64_t* x0, std::int64_t* y0) {
    switch (side) {
        case kLeft:
            // The box grows into negative coordinates instead of moving the photos already placed,
            // whose records stay valid.
            area->left = Narrow(area->left - thickness);
            *x0 = area->left;
            *y0 = area->top;
            break;
        case kTop:
            area->top = Narrow(area->top - thickness);
            *x0 = area->left;
            *y0 = area->top;
            break;
        case kRight:
            *x0 = area->right;
            *y0 = area->top;
            // Moved after the origin is taken: the strip begins at the old right edge. The bottom
            // case works the same way.
            area->right = Narrow(area->right + thickness);
            break;
        default:
            *x0 = area->left;
            *y0 = area->bottom;
            area->bottom = Narrow(area->bottom + thickness);
            break;
    }
    // The next strip has to span the grown box, so its size is taken again here.
    TakeSize(area, size);
}

void WriteRecord(int index, const Slot& slot, std::int64_t x0, std::int64_t y0) {
    const IMAGE_INFO_T& photo = Photo(slot.position);
    // The orientation is stored as the caller gave it; FitToPrint later replaces it with degrees.
    g_State._ResultInfo[index] = {photo.id,
                                  Narrow(x0 + slot.left),
                                  Narrow(y0 + slot.top),
                                  Narrow(x0 + slot.right),
                                  Narrow(y0 + slot.bottom),
                                  photo.orientation};
}

// Attaches the strip and writes slot k of it at index + k.
void PlaceStrip(int index, PUT_DIRECTION_N side, std::int64_t thickness, const Slot* slots,
                int count, IMAGE_AREA_T* area, IMAGE_SIZE_T* size) {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    // Must come first, as the records need the origin that attaching the strip yields.
    AttachStrip(side, thickness, area, size, &x0, &y0);
    for (int k = 0; k < count; ++k) {
        WriteRecord(index + k, slots[k], x0, y0);
    }
}

void _CalculateOneImagePosition(int index, PUT_DIRECTION_N side, IMAGE_AREA_T* area,
                                IMAGE_SIZE_T* size) {
    const std::int64_t W = size->width;
    const std::int64_t H = size->height;
    if (IsHorizontal(side)) {
        const int p = _SearchTargetImage(kPortraitFirst);
        // The photo takes the full box height and its width follows. Beside a box of 4000 x 3000,
        // a photo of 3000 x 4000 becomes 3000 * 3000 / 4000 = 2250 wide, and the box grows to 6250
        // x 3000.
        const std::int64_t w = Photo(p).width * H / Photo(p).height;
        const Slot slot{p, 0, 0, w, H};
        PlaceStrip(index, side, w, &slot, 1, area, size);
    } else {
        const int p = _SearchTargetImage(kLandscapeFirst);
        const std::int64_t h = Photo(p).height * W / Photo(p).width;
        const Slot slot{p, 0, 0, W, h};
        PlaceStrip(index, side, h, &slot, 1, area, size);
    }
}

void _CalculateTwoImagePosition(int index, PUT_DIRECTION_N side, IMAGE_AREA_T* area,
                                IMAGE_SIZE_T* size) {
    const std::int64_t W = size->width;
    const std::int64_t H = size->height;
    const bool horizontal = IsHorizontal(side);
    const SEARCH_IMAGE_PRIORITY_N priority = horizontal ? kPortraitFirst : kLandscapeFirst;
    const int a = _SearchTargetImage(priority);
    const int b = _SearchTargetImage(priority);
    const std::int64_t pa = Wp(a);
    const std::int64_t pb = Wp(b);
    if (horizontal) {
        // Two stacked photos need one common width, so the heights divide in inverse proportion to
        // Wp. With H = 3000, pa = 75 and pb = 150, the first gets 2000 and the width is 75 * 2000
        // / 100 = 1500, leaving 1500 x 1000 for the second.
        const std::int64_t ha = H * pb / (pa + pb);
        const std::int64_t Wc = pa * ha / 100;
        const Slot slots[2] = {{a, 0, 0, Wc, ha}, {b, 0, ha, Wc, H}};
        PlaceStrip(index, side, Wc, slots, 2, area, size);
    } else {
        // Side by side the photos need one common height, so the widths divide in proportion to
        // Wp. With W = 4000, pa = 150 and pb = 100 they are 2400 and 1600, both 1600 high.
        const std::int64_t wa = W * pa / (pa + pb);
        const std::int64_t Hr = wa * 100 / pa;
        const Slot slots[2] = {{a, 0, 0, wa, Hr}, {b, wa, 0, W, Hr}};
        PlaceStrip(index, side, Hr, slots, 2, area, size);
    }
}

// Photos in one line across the strip: a column (stacked from the top) on a horizontal strip, a
// row (side by side from the left) on a vertical one, each sized by its proportions, the last
// one taking the rest of the strip's span.
void PlaceLine(int index, PUT_DIRECTION_N side, const int* positions, int count, IMAGE_AREA_T* area,
               IMAGE_SIZE_T* size) {
    const std::int64_t W = size->width;
    const std::int64_t H = size->height;
    const bool horizontal = IsHorizontal(side);
    const std::int64_t span = horizontal ? H : W;
    std::int64_t sum = 0;
    for (int k = 0; k < count; ++k) {
        sum += horizontal ? Hp(positions[k]) : Wp(positions[k]);
    }
    // The thickness at which the proportions fill the span. A row over 3000 with Wp 100, 150 and
    // 50 has the sum 300, so it is 1000 high and its photos are 1000, 1500 and 500 wide.
    const std::int64_t thickness = span * 100 / sum;
    // Room for four photos, the largest group placed as one line.
    Slot slots[4];
    std::int64_t start = 0;
    for (int k = 0; k < count; ++k) {
        const std::int64_t share = horizontal ? Hp(positions[k]) : Wp(positions[k]);
        // Ending the last photo at the span itself absorbs the rounding of the others, so no gap
        // is left at the box corner.
        const std::int64_t end = k + 1 < count ? start + share * span / sum : span;
        slots[k] = horizontal ? Slot{positions[k], 0, start, thickness, end}
                              : Slot{positions[k], start, 0, end, thickness};
        start = end;
    }
    PlaceStrip(index, side, thickness, slots, count, area, size);
}

void PlaceThreeInALine(int index, PUT_DIRECTION_N side, IMAGE_AREA_T* area, IMAGE_SIZE_T* size) {
    const bool horizontal = IsHorizontal(side);
    // Counted before the picks below use the photos up. It covers all free photos, so 3 or more,
    // like 0, means that the picks are alike and keep their order.
    const std::uint32_t wanted = _GetNumOfAspectImage(!horizontal);
    const SEARCH_IMAGE_PRIORITY_N priority = horizontal ? kPortraitFirst : kLandscapeFirst;
    const int a = _SearchTargetImage(priority);
    const int b = _SearchTargetImage(priority);
    const int c = _SearchTargetImage(priority);
    int slots[3] = {a, b, c};
    // The search hands out the wanted shape first, so a and b are the two matching photos and c is
    // the substitute.
    if (wanted == 2) {
        // The two photos of the wanted shape at the ends.
        slots[1] = c;
        slots[2] = b;
    } else if (wanted == 1) {
        // The one photo of the wanted shape in the middle.
        slots[0] = b;
        slots[1] = a;
    }
    PlaceLine(index, side, slots, 3, area, size);
}

// A portrait beside a column of two landscapes.
void PlacePortraitBesideTwo(int index, PUT_DIRECTION_N side, IMAGE_AREA_T* area,
                            IMAGE_SIZE_T* size) {
    const std::int64_t W = size->width;
    const std::int64_t H = size->height;
    // Each search may return another shape when the wanted one has run out. The sizes below follow
    // from the actual proportions, so the strip still closes.
    const int s0 = _SearchTargetImage(kPortraitFirst);
    const int s1 = _SearchTargetImage(kLandscapeFirst);
    const int s2 = _SearchTargetImage(kLandscapeFirst);
    const std::int64_t hp0 = Hp(s0);
    const std::int64_t hp1 = Hp(s1);
    const std::int64_t hp2 = Hp(s2);
    std::int64_t wP = 0;
    std::int64_t Wc = 0;
    std::int64_t Hs = 0;
    std::int64_t h1 = 0;
    std::int64_t h2 = 0;
    std::int64_t thickness = 0;
    if (IsHorizontal(side)) {
        // With the height given, the portrait and the column are sized independently to H and
        // their widths add up to the thickness.
        wP = Wp(s0) * H / 100;
        Wc = H * 100 / (hp1 + hp2);
        h1 = hp1 * H / (hp1 + hp2);
        h2 = H - h1;
        Hs = H;
        thickness = wP + Wc;
    } else {
        // With the total width given, the portrait and the column must come out equally high. For
        // W = 3000, hp0 = 150 and hp1 = hp2 = 75, the portrait is 150 * 3000 / 300 = 1500 wide and
        // 2250 high; the column gets the other 1500, with two photos of 1125.
        const std::int64_t sum = hp0 + hp1 + hp2;
        wP = (hp1 + hp2) * W / sum;
        Hs = ((hp1 + hp2) * W * hp0 / sum) / 100;
        Wc = W - wP;
        h1 = hp1 * Hs / (hp1 + hp2);
        h2 = Hs - h1;
        thickness = Hs;
    }
    Slot slots[3];
    // A set bit puts the portrait on the right, a clear one on the left. Record order stays
    // portrait first in both cases.
    if (NextSideBit(g_State._NextPortraitSide)) {
        slots[0] = {s0, Wc, 0, Wc + wP, Hs};
        slots[1] = {s1, 0, 0, Wc, h1};
        slots[2] = {s2, 0, h1, Wc, h1 + h2};
    } else {
        slots[0] = {s0, 0, 0, wP, Hs};
        slots[1] = {s1, wP, 0, wP + Wc, h1};
        slots[2] = {s2, wP, h1, wP + Wc, h1 + h2};
    }
    PlaceStrip(index, side, thickness, slots, 3, area, size);
}

// A landscape above or below a row of two portraits.
void PlaceLandscapeOverTwo(int index, PUT_DIRECTION_N side, IMAGE_AREA_T* area,
                           IMAGE_SIZE_T* size) {
    const std::int64_t W = size->width;
    const std::int64_t H = size->height;
    const int s0 = _SearchTargetImage(kLandscapeFirst);
    const int s1 = _SearchTargetImage(kPortraitFirst);
    const int s2 = _SearchTargetImage(kPortraitFirst);
    const std::int64_t wp0 = Wp(s0);
    const std::int64_t wp1 = Wp(s1);
    const std::int64_t wp2 = Wp(s2);
    std::int64_t hL = 0;
    std::int64_t hP = 0;
    std::int64_t G = 0;
    std::int64_t w1 = 0;
    std::int64_t w2 = 0;
    std::int64_t thickness = 0;
    if (IsHorizontal(side)) {
        // Here the height is given and both rows must come out equally wide. For H = 3000, wp0 =
        // 150 and wp1 = wp2 = 75, the landscape is 1500 high and G = 150 * 150 * 3000 / 300 / 100
        // = 2250; the portraits below it are 1125 x 1500 each.
        const std::int64_t sum = wp0 + wp1 + wp2;
        hL = (wp1 + wp2) * H / sum;
        G = ((wp1 + wp2) * wp0 * H / sum) / 100;
        hP = H - hL;
        w1 = (wp0 * H * wp1 / sum) / 100;
        w2 = G - w1;
        thickness = G;
    } else {
        // With the width given, each row is sized to W by itself and the heights add up.
        hL = 100 * W / wp0;
        hP = 100 * W / (wp1 + wp2);
        w1 = wp1 * W / (wp1 + wp2);
        w2 = W - w1;
        G = W;
        thickness = hL + hP;
    }
    Slot slots[3];
    // A clear bit puts the landscape on top, a set one below the portraits.
    if (!NextSideBit(g_State._NextLandscapeSide)) {
        slots[0] = {s0, 0, 0, G, hL};
        slots[1] = {s1, 0, hL, w1, hL + hP};
        slots[2] = {s2, w1, hL, w1 + w2, hL + hP};
    } else {
        slots[0] = {s0, 0, hP, G, hP + hL};
        slots[1] = {s1, 0, 0, w1, hP};
        slots[2] = {s2, w1, 0, w1 + w2, hP};
    }
    PlaceStrip(index, side, thickness, slots, 3, area, size);
}

void _CalculateThreeImagePosition(int index, PUT_DIRECTION_N side, IMAGE_AREA_T* area,
                                  IMAGE_SIZE_T* size) {
    // The arrangement depends on the call count and not on the photos at hand, so a later attempt
    // with the same photos can get another one.
    const std::uint8_t arrangement = ROTATE_PATTERN_ARRAY3[g_State._ArraySwitch];
    g_State._ArraySwitch = g_State._ArraySwitch >= kLastArraySwitch
                               ? 0
                               : static_cast<std::uint8_t>(g_State._ArraySwitch + 1);
    if (arrangement == 0) {
        PlaceThreeInALine(index, side, area, size);
    } else if (arrangement == 1) {
        PlacePortraitBesideTwo(index, side, area, size);
    } else {
        PlaceLandscapeOverTwo(index, side, area, size);
    }
}

void PlaceGroupOfFour(int index, PUT_DIRECTION_N side) {
    const bool horizontal = IsHorizontal(side);
    // Has to precede the picks, which would lower the count.
    const std::uint32_t wanted = _GetNumOfAspectImage(!horizontal);
    const SEARCH_IMAGE_PRIORITY_N priority = horizontal ? kPortraitFirst : kLandscapeFirst;
    int picks[4];
    for (int& pick : picks) {
        pick = _SearchTargetImage(priority);
    }
    // With exactly two free photos of the wanted shape, picks 0 and 1 are those two and go to the
    // ends: the order becomes 0, 2, 3, 1. Otherwise the picks keep their order.
    const int slots[4] = {picks[0], wanted == 2 ? picks[2] : picks[1],
                          wanted == 2 ? picks[3] : picks[2], wanted == 2 ? picks[1] : picks[3]};
    PlaceLine(index, side, slots, 4, &g_State._SelectedImageArea, &g_State._SelectedImageInfo);
}

// The first D of 100, 1000, 10000, ... for which F = D x target / source reaches minimum. The
// search is bounded; with a source of at most 2^31 it always ends within the bound.
void FindScale(std::int64_t target, std::int64_t source, std::int64_t minimum, std::int64_t* F,
               std::int64_t* D) {
    *D = 100;
    *F = 100;
    // Leaves the factor at 100 / 100, so an empty source is not scaled.
    if (source <= 0) {
        return;
    }
    for (int step = 0; step < 16; ++step, *D *= 10) {
        *F = *D * target / source;
        // A larger F loses less to rounding. For target 3000, source 4500 and minimum 1001, D =
        // 100 gives 66 and 1000 gives 666; 10000 gives 6666, which is enough.
        if (*F >= minimum) {
            return;
        }
    }
    *D /= 10;
}

// Multiplies before dividing, in 64 bits, and rounds toward 0.
std::int64_t Scaled(std::int64_t value, std::int64_t F, std::int64_t D) {
    return value * F / D;
}

void OffsetRecords(int first, int count, std::int64_t dx, std::int64_t dy) {
    for (int i = first; i < first + count; ++i) {
        IMAGE_LAYOUT_T& r = g_State._ResultInfo[i];
        r.left = Narrow(r.left + dx);
        r.right = Narrow(r.right + dx);
        r.top = Narrow(r.top + dy);
        r.bottom = Narrow(r.bottom + dy);
    }
}

void ScaleRecords(int first, int count, std::int64_t F, std::int64_t D) {
    for (int i = first; i < first + count; ++i) {
        IMAGE_LAYOUT_T& r = g_State._ResultInfo[i];
        // Edges are scaled rather than widths and heights, so two photos that share an edge still
        // share it afterwards.
        r.left = Narrow(Scaled(r.left, F, D));
        r.top = Narrow(Scaled(r.top, F, D));
        r.right = Narrow(Scaled(r.right, F, D));
        r.bottom = Narrow(Scaled(r.bottom, F, D));
    }
}

// A group of five or six photos laid out as a small collage of its own in a local box, scaled
// to the strip's span and attached as one strip.
void PlaceCompositeGroup(int index, int groupSize, PUT_DIRECTION_N side) {
    const bool horizontal = IsHorizontal(side);
    // The first photo opens a local box, just as the first photo of the whole collage does, and
    // the strip functions then grow that box instead of the one in g_State.
    const int first = _SearchTargetImage(kFirstFree);
    const IMAGE_INFO_T& photo = Photo(first);
    g_State._ResultInfo[index] = {photo.id,
                                  0,
                                  0,
                                  static_cast<std::int32_t>(photo.width),
                                  static_cast<std::int32_t>(photo.height),
                                  photo.orientation};
    IMAGE_AREA_T local = {0, 0, static_cast<std::int32_t>(photo.width),
                          static_cast<std::int32_t>(photo.height)};
    IMAGE_SIZE_T localSize = {photo.width, photo.height};
    // A side across the strip's orientation, or one along it.
    auto across = [horizontal] { return horizontal ? NextVerticalSide() : NextHorizontalSide(); };
    // Taking sides from the shared counters means a composite group also moves the sequence on for
    // the strips after it.
    auto along = [horizontal] { return horizontal ? NextHorizontalSide() : NextVerticalSide(); };
    // Six photos are 1 + 2 + 3 and five are 1 + 1 + 3; the index offsets must match these sizes so
    // that the records stay contiguous.
    if (groupSize == 6) {
        _CalculateTwoImagePosition(index + 1, across(), &local, &localSize);
        _CalculateThreeImagePosition(index + 3, across(), &local, &localSize);
    } else {
        _CalculateOneImagePosition(index + 1, along(), &local, &localSize);
        _CalculateThreeImagePosition(index + 2, across(), &local, &localSize);
    }
    // Moves the group to the origin before scaling, so the scaled records start at 0 and can be
    // offset straight to the strip's place. The local size is not affected by the move.
    OffsetRecords(index, groupSize, local.left < 0 ? -static_cast<std::int64_t>(local.left) : 0,
                  local.top < 0 ? -static_cast<std::int64_t>(local.top) : 0);

    std::int64_t F = 0;
    std::int64_t D = 0;
    std::int64_t thickness = 0;
    if (horizontal) {
        // The minimum of 1001 keeps the rounding of the factor below a tenth of a percent of the
        // span.
        FindScale(g_State._SelectedImageInfo.height, localSize.height, 1001, &F, &D);
        thickness = Scaled(localSize.width, F, D);
    } else {
        FindScale(g_State._SelectedImageInfo.width, localSize.width, 1001, &F, &D);
        thickness = Scaled(localSize.height, F, D);
    }
    ScaleRecords(index, groupSize, F, D);
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    // The span was read from the working box above; attaching the strip now changes that box and
    // gives the place for the scaled group.
    AttachStrip(side, thickness, &g_State._SelectedImageArea, &g_State._SelectedImageInfo, &x0,
                &y0);
    OffsetRecords(index, groupSize, x0, y0);
}

// The index is the number of photos already placed, so the group's records follow directly after
// them. Sizes 5 and 6 reach the default branch.
void PlaceGroup(int index, int groupSize, PUT_DIRECTION_N side) {
    IMAGE_AREA_T* area = &g_State._SelectedImageArea;
    IMAGE_SIZE_T* size = &g_State._SelectedImageInfo;
    switch (groupSize) {
        case 1:
            _CalculateOneImagePosition(index, side, area, size);
            break;
        case 2:
            _CalculateTwoImagePosition(index, side, area, size);
            break;
        case 3:
            _CalculateThreeImagePosition(index, side, area, size);
            break;
        case 4:
            PlaceGroupOfFour(index, side);
            break;
        default:
            PlaceCompositeGroup(index, groupSize, side);
            break;
    }
}

// Keeps the working box between 1000 and 100000 units a side so that the integer proportions of
// the next strip stay precise and its products small. Both passes are bounded.
void Normalise(int placed) {
    IMAGE_AREA_T& box = g_State._SelectedImageArea;
    IMAGE_SIZE_T& size = g_State._SelectedImageInfo;
    auto apply = [&](bool halve) {
        // Photos and box take the same step, so their proportions and shared edges survive;
        // halving drops at most half a unit per edge.
        auto step = [halve](std::int32_t& v) { v = halve ? v / 2 : v * 2; };
        for (int i = 0; i < placed; ++i) {
            IMAGE_LAYOUT_T& r = g_State._ResultInfo[i];
            step(r.left);
            step(r.top);
            step(r.right);
            step(r.bottom);
        }
        step(box.left);
        step(box.top);
        step(box.right);
        step(box.bottom);
        TakeSize(&box, &size);
    };
    // A box too large on one side is halved as a whole, even if its other side is small.
    for (int pass = 0; pass < 32 && (size.width > 100000 || size.height > 100000); ++pass) {
        apply(true);
    }
    auto roomToDouble = [&] {
        // Doubling edges below 2^28 stays well within 32 bits. A photo of 64 x 64 needs four
        // doublings to reach 1024.
        constexpr std::int32_t kLimit = 1 << 28;
        return std::abs(box.left) < kLimit && std::abs(box.top) < kLimit &&
               std::abs(box.right) < kLimit && std::abs(box.bottom) < kLimit;
    };
    for (int pass = 0; pass < 32 && (size.width < 1000 || size.height < 1000) && roomToDouble();
         ++pass) {
        apply(false);
    }
}

// Moves every edge of the placed photos that lies 1 to 31 units from the same edge of the box
// onto it.
void SnapToBox(int placed) {
    const IMAGE_AREA_T& box = g_State._SelectedImageArea;
    // Compares like edges only, left with left and so on, so seams between photos inside the box
    // are not pulled together.
    auto snap = [](std::int32_t& edge, std::int32_t boxEdge) {
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(edge) - boxEdge);
        // Gaps this small come from integer division in the strip sizes; a larger distance is
        // taken for a real position inside the mosaic.
        if (distance >= 1 && distance <= 31) {
            edge = boxEdge;
        }
    };
    for (int i = 0; i < placed; ++i) {
        IMAGE_LAYOUT_T& r = g_State._ResultInfo[i];
        snap(r.left, box.left);
        snap(r.top, box.top);
        snap(r.right, box.right);
        snap(r.bottom, box.bottom);
    }
}

// Turns an orientation code into degrees: 3, 6 and 8 give 180, 90 and 270, the others 0. A turned
// layout adds 90, so 8 goes from 270 to 0. Codes above 8 count as unrotated.
std::uint32_t RotationOf(std::uint32_t orientation, bool turned) {
    static constexpr std::uint32_t kNotTurned[9] = {0, 0, 0, 180, 0, 0, 90, 0, 270};
    static constexpr std::uint32_t kTurned[9] = {90, 90, 90, 270, 90, 90, 180, 90, 0};
    if (orientation > 8) {
        return turned ? 90 : 0;
    }
    return turned ? kTurned[orientation] : kNotTurned[orientation];
}

void OrderPhotos(std::uint32_t n) {
    CollageState& s = g_State;
    // Needs n of at least 1, since n - 1 is unsigned. The start advances before use: five photos
    // give 1, 2, 3, 4, 0, and a start left over from more photos falls back to 0.
    s._StartImageNum = s._StartImageNum < n - 1 ? s._StartImageNum + 1 : 0;
    std::uint32_t sequence[kMaxRecords];
    collage_detail::MakeCollageOrder(n, s._StartImageNum, s._fShuffleDirection == 1, sequence);
    // The next attempt walks the photos in the other direction.
    s._fShuffleDirection = s._fShuffleDirection == 1 ? 0 : 1;
    // A copy is needed because the array is reordered onto itself. The order builds on that of the
    // previous attempt, not on the order of adding.
    IMAGE_INFO_T previous[kMaxRecords];
    for (std::uint32_t i = 0; i < n; ++i) {
        previous[i] = s._InputFileInfo[i];
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        s._InputFileInfo[i] = previous[sequence[i]];
    }
    // Frees the photos again after the last attempt; positions from n on are kept out of the
    // searches.
    for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
        s._UsedArray[i] = i < n ? kFree : kNoPhoto;
    }
}

void PlaceAllGroups(std::uint32_t n) {
    CollageState& s = g_State;
    const IMAGE_INFO_T& first = s._InputFileInfo[0];
    // Marked by hand, as the first photo is not taken through the search.
    s._UsedArray[0] = kPlaced;
    s._ResultInfo[0] = {first.id,
                        0,
                        0,
                        static_cast<std::int32_t>(first.width),
                        static_cast<std::int32_t>(first.height),
                        first.orientation};
    s._SelectedImageArea = {0, 0, static_cast<std::int32_t>(first.width),
                            static_cast<std::int32_t>(first.height)};
    TakeSize(&s._SelectedImageArea, &s._SelectedImageInfo);

    std::uint32_t placed = 1;
    // Column 0 of the row is the first photo, which is already in place.
    std::uint32_t column = 1;
    bool lastVertical = false;
    const std::uint8_t* groups = USE_IMAGE_ARRAY[n];
    while (placed < n && groups[column] != 0) {
        // Runs before each group, because the strip sizes are integer shares of the current box.
        Normalise(static_cast<int>(placed));
        bool vertical = false;
        // The first strip has no predecessor to alternate with, so its direction flips between
        // attempts. A row with just two groups takes this branch too.
        if (placed == 1) {
            vertical = s._fSecondYoko == 0;
            lastVertical = vertical;
            s._fSecondYoko = s._fSecondYoko == 0 ? 1 : 0;
        } else if (groups[column + 1] != 0) {
            vertical = !lastVertical;
            lastVertical = vertical;
        } else {
            // The last strip goes where it brings the box nearest the frame's proportions.
            vertical = Quot(static_cast<std::int64_t>(s._SelectedImageInfo.width) * 100,
                            s._SelectedImageInfo.height) >=
                       static_cast<std::int64_t>(s._BaseSize[0]) * 100 / s._BaseSize[1];
        }
        const PUT_DIRECTION_N side = vertical ? NextVerticalSide() : NextHorizontalSide();
        PlaceGroup(static_cast<int>(placed), groups[column], side);
        placed += groups[column];
        // Must follow each group, before the next strip is sized against the box.
        SnapToBox(static_cast<int>(placed));
        ++column;
    }
}

// Fits the box to the frame, turns it onto the print when the frame is turned, centres it and
// snaps every photo to the grid of 8 with an inset of 4. Answers the scaled box size.
void FitToPrint(std::uint32_t n, std::int64_t* scaledWidth, std::int64_t* scaledHeight) {
    CollageState& s = g_State;
    IMAGE_AREA_T& box = s._SelectedImageArea;
    // The box starts at 0 and grows outward, so its left and top are 0 or negative and the shift
    // brings them to exactly 0.
    const std::int64_t sx = box.left < 0 ? -static_cast<std::int64_t>(box.left) : 0;
    const std::int64_t sy = box.top < 0 ? -static_cast<std::int64_t>(box.top) : 0;
    OffsetRecords(0, static_cast<int>(n), sx, sy);
    // The box moves with the photos; the turn and the scaling below count on both starting at 0.
    box = {Narrow(box.left + sx), Narrow(box.top + sy), Narrow(box.right + sx),
           Narrow(box.bottom + sy)};
    TakeSize(&box, &s._SelectedImageInfo);
    const std::int64_t Gw = static_cast<std::int64_t>(box.right) - box.left;
    const std::int64_t Gh = static_cast<std::int64_t>(box.bottom) - box.top;
    const std::int64_t baseWidth = s._BaseSize[0];
    const std::int64_t baseHeight = s._BaseSize[1];

    std::int64_t F = 0;
    std::int64_t D = 0;
    // The side that meets the frame first sets the scale. For a frame of 1600 x 1000 and a box of
    // 3000 x 1500, 200 > 160, so the width decides: F = 533, D = 1000, giving 1599 x 799.
    if (Quot(Gw * 100, Gh) > baseWidth * 100 / baseHeight) {
        FindScale(baseWidth, Gw, 101, &F, &D);
    } else {
        FindScale(baseHeight, Gh, 101, &F, &D);
    }
    const std::int64_t sw = Scaled(box.right, F, D) - Scaled(box.left, F, D);
    const std::int64_t sh = Scaled(box.bottom, F, D) - Scaled(box.top, F, D);
    const bool turned = s._fRotateLayout == 1;
    const std::int64_t printWidth = s._PrintSize[0];
    const std::int64_t printHeight = s._PrintSize[1];
    // Centres the scaled box. When turned, its height lies along the print's width, so sw and sh
    // change places. With the 200 taken off the print, about 100 or more stays free on each side.
    const std::int64_t mx = turned ? (printWidth - sh) / 2 : (printWidth - sw) / 2;
    const std::int64_t my = turned ? (printHeight - sw) / 2 : (printHeight - sh) / 2;

    auto grid = [](std::int64_t value) { return value / 8 * 8; };
    for (std::uint32_t i = 0; i < n; ++i) {
        IMAGE_LAYOUT_T& r = s._ResultInfo[i];
        std::int64_t left = r.left;
        std::int64_t top = r.top;
        std::int64_t right = r.right;
        std::int64_t bottom = r.bottom;
        if (turned) {
            // A quarter turn clockwise inside the shifted box.
            const std::int64_t l = Gh - bottom;
            // The new edges are worked out in full before one is overwritten, since each comes
            // from another old edge. With Gh = 1000, a photo from (0, 0) to (400, 300) moves to
            // (700, 0) to (1000, 400).
            const std::int64_t t = left;
            const std::int64_t rr = Gh - top;
            const std::int64_t b = right;
            left = l;
            top = t;
            right = rr;
            bottom = b;
        }
        // Replaces the code with degrees in the same field, so this may run once per layout; the
        // next attempt writes fresh records first.
        r.orientation = RotationOf(r.orientation, turned);
        // Neighbours sharing an edge at 107 are both rounded to 104, then moved apart to 100 and
        // 108, which leaves a gap of 8 between them.
        left = grid(Scaled(left, F, D) + mx) + 4;
        top = grid(Scaled(top, F, D) + my) + 4;
        right = grid(Scaled(right, F, D) + mx) - 4;
        bottom = grid(Scaled(bottom, F, D) + my) - 4;
        // A photo thinner than the grid keeps an empty rectangle rather than one turned inside
        // out, whose unsigned width would wrap.
        if (right < left) {
            right = left;
        }
        if (bottom < top) {
            bottom = top;
        }
        r.left = Narrow(left);
        r.top = Narrow(top);
        r.right = Narrow(right);
        r.bottom = Narrow(bottom);
    }
    s._fCalculated = 1;
    // Tells GetCollageLayout how many records belong to this layout.
    s._ResultNum = n;
    *scaledWidth = sw;
    *scaledHeight = sh;
}

// Scores the layout of one attempt; answers true when it is accepted at once, else keeps the
// better of it and the best one so far in both the result and the backup.
bool AcceptOrKeepBest(std::uint32_t n, std::int64_t sw, std::int64_t sh) {
    CollageState& s = g_State;
    std::int32_t penalty = 0;
    // Looks for a photo whose bottom right corner meets the top left corner of another, within 27
    // units each way. Larger collages are not judged by this.
    if (n <= 8) {
        bool corner = false;
        for (std::uint32_t i = 0; i < n && !corner; ++i) {
            for (std::uint32_t j = 0; j < n && !corner; ++j) {
                const IMAGE_LAYOUT_T& a = s._ResultInfo[i];
                const IMAGE_LAYOUT_T& b = s._ResultInfo[j];
                corner = std::llabs(static_cast<std::int64_t>(a.right) - b.left) <= 27 &&
                         std::llabs(static_cast<std::int64_t>(a.bottom) - b.top) <= 27;
            }
        }
        if (corner) {
            penalty = 3;
        }
    }
    std::uint64_t largest = 0;
    std::uint64_t smallest = UINT64_MAX;
    for (std::uint32_t i = 0; i < n; ++i) {
        const IMAGE_LAYOUT_T& r = s._ResultInfo[i];
        // FitToPrint keeps right >= left and bottom >= top, so the unsigned products cannot wrap.
        const std::uint64_t area =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(r.right) - r.left) *
            static_cast<std::uint64_t>(static_cast<std::int64_t>(r.bottom) - r.top);
        largest = area > largest ? area : largest;
        smallest = area < smallest ? area : smallest;
    }
    // An empty rectangle would divide by zero; the largest area then stands in as the ratio.
    const std::uint64_t ratio = smallest == 0 ? largest : largest / smallest;
    // Marks down uneven sizes: 1 point when the largest photo has 21 to 40 times the area of the
    // smallest, 2 points from 41 times on.
    if (ratio >= 41) {
        penalty += 2;
    } else if (ratio >= 21) {
        penalty += 1;
    }
    // The heaviest mark, for a photo too small in itself, such as 90 x 100 = 9000.
    if (smallest < 10000) {
        penalty += 4;
    }
    // One percent of the frame, so the quotient below is a percentage. For the frame 1600 x 1000
    // it is 16000, and a box of 1599 x 799 covers 1277601 / 16000 = 79: refused at the threshold
    // 80, accepted at 75.
    const std::int64_t basePercent =
        static_cast<std::int64_t>(s._BaseSize[0]) * s._BaseSize[1] / 100;
    const std::int32_t coverage = Narrow(Quot(sw * sh, basePercent));
    if (penalty == 0 && coverage >= s._Space_Threshold) {
        return true;
    }
    // One penalty point weighs as much as 10 percent of coverage. A flawless layout below the
    // threshold thus still beats a fuller one with a penalty in many cases.
    const std::int32_t score = coverage - 10 * penalty;
    // On a tie the earlier layout stays.
    if (score > s._BackUpMaxScore) {
        s._BackUpMaxScore = score;
        for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
            s._BackUpInfo[i] = s._ResultInfo[i];
        }
        // Count and records must be copied together, or old entries would pass for photos of this
        // layout.
        s._BackUpNum = s._ResultNum;
    } else {
        // Puts the best layout back at once, so the result is usable whichever attempt turns out
        // to be the last.
        for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
            s._ResultInfo[i] = s._BackUpInfo[i];
        }
        s._ResultNum = s._BackUpNum;
    }
    return false;
}

// Puts the counters and the photo order back to their start, so the same photos and frame give the
// same sequence of layouts again.
void ResetRotatingState() {
    CollageState& s = g_State;
    s._StartImageNum = 0;
    s._fShuffleDirection = 0;
    s._fSecondYoko = 0;
    s._NextTop = 0;
    s._NextLeft = 0;
    s._ArraySwitch = 0;
    s._NextPortraitSide = 0;
    s._NextLandscapeSide = 0;
    s._BackUpMaxScore = kLowestScore;
    for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
        s._BackUpInfo[i] = {};
        // Undoes the shuffling of earlier attempts, which would otherwise carry into the next
        // order.
        s._InputFileInfo[i] = s._OriginalFileInfo[i];
    }
    s._BackUpNum = 0;
    // Notes the width this state belongs to; the calculation resets again once it differs.
    s._PrevWidth = s._BaseSize[0];
    s._ContinuousCount = 0;
}

}  // namespace

int SetCollageType(COLLAGE_TYPE_N type) {
    // An unknown type leaves the former limit in force and answers 1, the failure value of these
    // calls.
    if (type > 1) {
        return 1;
    }
    g_State._MaxImageNum = type == 0 ? 8 : 20;
    return 0;
}

int InitializeCollagePrint(bool landscape, std::uint32_t printWidth, std::uint32_t printHeight) {
    // Both sides must exceed 200, as that much is taken off for the frame, and at least one must
    // reach 300. A refused size leaves the state as it was.
    if ((printWidth < 300 && printHeight < 300) || printWidth <= 200 || printHeight <= 200) {
        return 1;
    }
    CollageState& s = g_State;
    // Drops the photos of the last print, so photos have to be added after this call.
    s._AllImageNum = 0;
    // Lets the first attempt on the new print replace the backup, whose coordinates belong to the
    // old one.
    s._BackUpMaxScore = kLowestScore;
    s._fCalculated = 0;
    s._Space_Threshold = kDefaultThreshold;
    for (std::uint32_t i = 0; i < kMaxRecords; ++i) {
        s._InputFileInfo[i] = {};
        s._OriginalFileInfo[i] = {};
    }
    s._PrintSize[0] = printWidth;
    s._PrintSize[1] = printHeight;
    // The layout is computed in a frame whose long side follows the flag and turned onto the
    // print afterwards.
    const bool turned = landscape ? printWidth <= printHeight : printWidth > printHeight;
    // A landscape layout on a print of 1200 x 1800 is turned: the frame becomes 1600 x 1000 and
    // the finished box is rotated back onto the print.
    s._BaseSize[0] = (turned ? printHeight : printWidth) - 200;
    s._BaseSize[1] = (turned ? printWidth : printHeight) - 200;
    s._fRotateLayout = turned ? 1 : 0;
    return 0;
}

const std::uint8_t* GetImageNumOnOnePrint(int count, int* prints) {
    CollageState& s = g_State;
    for (std::uint8_t& entry : s._PrintNum) {
        entry = 0;
    }
    // The upper limit keeps the number of prints within _PrintNum and within 8 bits.
    if (count < 1 || count > 999 || s._MaxImageNum == 0) {
        if (prints != nullptr) {
            *prints = -1;
        }
        return nullptr;
    }
    if (prints == nullptr) {
        return nullptr;
    }
    // Rounds up: 20 photos at 8 a print give 19 / 8 + 1 = 3 prints.
    const std::uint8_t printCount =
        static_cast<std::uint8_t>((static_cast<std::uint32_t>(count) - 1) / s._MaxImageNum + 1);
    std::uint32_t p = 0;
    // Deals the photos out in turn, so prints differ by at most one: 20 photos on 3 prints become
    // 7, 7 and 6, not 8, 8 and 4.
    for (int i = 0; i < count; ++i) {
        ++s._PrintNum[p];
        p = p + 1 == printCount ? 0 : p + 1;
    }
    *prints = printCount;
    // Points into the shared state; the next call clears and refills it.
    return s._PrintNum;
}

int AddCollageImage(std::uint32_t id, std::uint32_t width, std::uint32_t height,
                    std::uint32_t orientation) {
    CollageState& s = g_State;
    if (s._AllImageNum >= s._MaxImageNum) {
        return 1;
    }
    // The id is the key GetCollageLayout searches by, so it must be unique within a print.
    for (std::uint32_t i = 0; i < s._AllImageNum; ++i) {
        if (s._OriginalFileInfo[i].id == id) {
            return 1;
        }
    }
    if (width < 64 || width > 10000 || height < 64 || height > 10000) {
        return 1;
    }
    // Refuses photos longer than three times their short side; the proportions used as divisors
    // depend on this limit.
    if (static_cast<std::uint64_t>(height) * 3 < width ||
        static_cast<std::uint64_t>(width) * 3 < height) {
        return 1;
    }
    // These two codes mean a quarter turn, so the layout works with the sides as they are
    // displayed.
    const bool swapped = orientation == 6 || orientation == 8;
    const IMAGE_INFO_T photo = {id, swapped ? height : width, swapped ? width : height,
                                orientation};
    // Both arrays get the photo at the same position; from the next attempt on their orders may
    // differ.
    s._InputFileInfo[s._AllImageNum] = photo;
    s._OriginalFileInfo[s._AllImageNum] = photo;
    ++s._AllImageNum;
    return 0;
}

int CalculateCollageLayoutWithCheckResult(std::uint32_t retryCount, std::uint32_t /*pageIndex*/,
                                          std::uint32_t /*twentyLayout*/, bool /*landscape*/) {
    CollageState& s = g_State;
    const std::uint32_t n = s._AllImageNum;
    // Photos can be added before any print is set up; without a frame there is nothing to lay
    // them out in.
    const bool noFrame = s._BaseSize[0] == 0 || s._BaseSize[1] == 0;
    // Allows retryCount up to 14, where the threshold is 80 - 70 = 10; the product is formed in 64
    // bits so that a huge count cannot wrap.
    if (n == 0 || noFrame || static_cast<std::uint64_t>(retryCount) * 5 > 70) {
        return 1;
    }
    s._Space_Threshold = kDefaultThreshold - 5 * static_cast<std::int32_t>(retryCount);
    // Just a first try counts or resets. A retry carries on with the counters and the backup of
    // the tries before it, so it looks at new layouts under a lower threshold.
    if (retryCount == 0) {
        // While the width stays the same the counters run on, which gives a repeated request a
        // different layout.
        if (s._BaseSize[0] == s._PrevWidth && s._ContinuousCount < kMaxContinuousCalls) {
            ++s._ContinuousCount;
        } else {
            ResetRotatingState();
        }
    }
    for (std::uint32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // The order of these steps is fixed: ordering frees the photos, placing uses them up and
        // builds the box, fitting turns the box into print coordinates, and scoring reads those.
        OrderPhotos(n);
        PlaceAllGroups(n);
        std::int64_t sw = 0;
        std::int64_t sh = 0;
        FitToPrint(n, &sw, &sh);
        if (AcceptOrKeepBest(n, sw, sh)) {
            break;
        }
    }
    // Also 0 when no attempt was accepted; the result is then the best layout kept.
    return 0;
}

int GetCollageLayout(std::uint32_t id, int* x, int* y, std::uint32_t* width, std::uint32_t* height,
                     std::uint32_t* rotation) {
    const CollageState& s = g_State;
    if (s._fCalculated != 1) {
        return 1;
    }
    // Only the photos of the layout in force: a photo added after it, or one whose place in the
    // result array is left over from an earlier calculation, has no rectangle.
    const std::uint32_t laidOut = s._ResultNum < s._AllImageNum ? s._ResultNum : s._AllImageNum;
    // Searched by id, because the records are in placing order.
    for (std::uint32_t i = 0; i < laidOut; ++i) {
        const IMAGE_LAYOUT_T& r = s._ResultInfo[i];
        if (r.id != id) {
            continue;
        }
        // Each output is optional; a null pointer skips that value.
        if (x != nullptr) {
            *x = r.left;
        }
        if (y != nullptr) {
            *y = r.top;
        }
        if (width != nullptr) {
            *width = static_cast<std::uint32_t>(r.right - r.left);
        }
        if (height != nullptr) {
            *height = static_cast<std::uint32_t>(r.bottom - r.top);
        }
        if (rotation != nullptr) {
            *rotation = r.orientation;
        }
        return 0;
    }
    // An unknown id leaves the outputs untouched.
    return 1;
}

void ResetCollageCounter() {}

namespace collage_detail {

void ResetCollageStateForTesting() {
    // Also clears the photo limit and the frame, so a test has to set up the type and the print
    // again.
    g_State = CollageState{};
}

void MakeCollageOrder(std::uint32_t n, std::uint32_t start, bool ascending,
                      std::uint32_t* sequence) {
    // The output stays unwritten for a count the local array cannot hold.
    if (n == 0 || n > kMaxRecords) {
        return;
    }
    std::uint32_t order[kMaxRecords];
    for (std::uint32_t i = 0; i < n; ++i) {
        // Adding n first keeps the unsigned difference from going below 0. With n = 5 and start =
        // 1, ascending gives 1, 2, 3, 4, 0 and descending 1, 0, 4, 3, 2.
        order[i] = ascending ? (start + i) % n : (start + n - i) % n;
    }
    // Each pass lists the even places, then the odd ones, which parts neighbours. 1, 2, 3, 4, 0
    // becomes 1, 3, 0, 2, 4 and then 1, 0, 4, 3, 2. The start photo stays in front throughout.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint32_t k = 0;
        for (std::uint32_t i = 0; i < n; i += 2) {
            sequence[k++] = order[i];
        }
        for (std::uint32_t i = 1; i < n; i += 2) {
            sequence[k++] = order[i];
        }
        // The second pass reads from order, so the outcome of the first has to be copied back.
        for (std::uint32_t i = 0; i < n; ++i) {
            order[i] = sequence[i];
        }
    }
}

}  // namespace collage_detail

}  // namespace pelor::ubodatamanager
