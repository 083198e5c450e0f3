// The scene classification of the automatic photo fix.
#include "Function/Sensing/IICSImageVectorClassification.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Both searches in IICS_IVC_Main start from this distance, and a class is taken only when it is
// nearer. It also remains as the second distance when no class of another scene exists.
constexpr int kNoDistance = 1000;
// The comparison is strict, so correction is switched off from 98 percent grey upwards.
constexpr int kGreyForNoCorrection = 97;

using V = _SCENEJUDGE_RESULTINFO;

// The block statistics a channel code selects, or -1 for code 14 and codes that select none.
int ChannelOf(int code) {
    switch (code) {
        case 0:
            return _ANALYSIS_BLOCK::kR;
        case 1:
            return _ANALYSIS_BLOCK::kG;
        case 2:
            return _ANALYSIS_BLOCK::kB;
        case 9:
            return _ANALYSIS_BLOCK::kY;
        case 10:
            return _ANALYSIS_BLOCK::kCb;
        case 11:
            return _ANALYSIS_BLOCK::kCr;
        default:
            return -1;
    }
}

// Drops the fraction towards zero, so a distance of 5.9 becomes 5 and all later comparisons work
// on whole numbers.
int Truncated(double v) {
    return static_cast<int>(v);
}

// Among the parts not voting landscape: the one with the lowest Y mean, or, when some of them
// are dark (Y mean 99 or less), the one nearest to the average of the dark ones.
void ChooseRepresentative(V* votes) {
    // The index -1 means that no part has been accepted yet, which is still the case after the
    // loop when all parts vote landscape.
    int lowest = -1;
    int darkSum = 0;
    int darkCount = 0;
    for (int k = 0; k < V::kParts; ++k) {
        if (votes->scene[k] == IICS_SCENE_LANDSCAPE) continue;
        const int y = votes->part[k][V::kYMean];
        if (lowest < 0 || y < votes->part[lowest][V::kYMean]) lowest = k;
        if (y <= 99) {
            darkSum += y;
            ++darkCount;
        }
    }
    // With landscape votes only, the representative keeps the value the caller set beforehand.
    if (lowest < 0) return;
    votes->representative = lowest;
    if (darkCount == 0) return;
    // Dark means of 40, 60 and 95 average to 65, so the part with 60 is chosen rather than the
    // darkest one. This keeps a single almost black part from standing for the dark area.
    const int average = darkSum / darkCount;
    int best = -1;
    int bestDistance = 0;
    // Parts above 99 are searched too but cannot win, because the brightest dark part always lies
    // nearer to the average. On equal distance the earlier part stays.
    for (int k = 0; k < V::kParts; ++k) {
        if (votes->scene[k] == IICS_SCENE_LANDSCAPE) continue;
        const int d = std::abs(votes->part[k][V::kYMean] - average);
        if (best < 0 || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    votes->representative = best;
}

}  // namespace

// Expresses the largest face as a percentage of the image diagonal, measuring each face from its
// first to its fourth corner point. In a 4000 x 3000 image the diagonal is 5000, so a face
// spanning 300 x 400 measures 500 and gives 10. The result is 0 without faces or for an empty
// image.
void IICS_ImageAnalysis_FaceSize(_ANALYSIS_INFO* info) {
    info->faceSize = 0;
    // The count is limited to the array size before it is used as a loop bound; zero and negative
    // counts leave the size at 0.
    const int faces = std::min(info->faceCount, _ANALYSIS_INFO::kFaces);
    if (faces <= 0) return;
    int largest = 0;
    for (int i = 0; i < faces; ++i) {
        const int16_t* c = info->face[i].corner;
        const double dx = static_cast<double>(c[6]) - c[0];
        const double dy = static_cast<double>(c[7]) - c[1];
        largest = std::max(largest, Truncated(IICS_esd_sqrt(dx * dx + dy * dy)));
    }
    const double w = info->width;
    const double h = info->height;
    const int diagonal = Truncated(IICS_esd_sqrt(w * w + h * h));
    if (diagonal < 1) return;
    // A face longer than the image diagonal is capped, so the stored percentage stays within 0 to
    // 100.
    info->faceSize = largest > diagonal ? 100 : largest * 100 / diagonal;
}

// Fills the feature vector from one block, one feature per pair of channel code and statistic code
// in the class tables. Channel values are brought to a 0 to 100 scale so that different features
// weigh alike in the distance. Row and column matter only when a part is classified.
void IICS_IVC_Init(const _ANALYSIS_INFO* info, const _V_ALL_CLASS_INFO* classes,
                   _VECTOR_INFO* vector, _IICS_ANARESULTTYPE type, int row, int column) {
    const _ANALYSIS_BLOCK& block =
        type == IICS_ANARESULT_WHOLE ? info->whole : info->part[row][column];
    // The table may describe more dimensions than the vector can hold; the surplus ones are left
    // out of the distance.
    const int dimensions = std::min<int>(classes->dimensions, _VECTOR_INFO::kMaxDimensions);
    vector->dimensions = dimensions;
    vector->classVector = classes->classAxisTable;
    // Declared outside the loop on purpose: a channel code that selects nothing leaves the block
    // statistics of the previous feature in force and changes only scale and offset.
    const _ANALYSIS_CHANNEL* stat = nullptr;
    int scale = 255;
    int offset = 0;
    for (int f = 0; f < dimensions; ++f) {
        const int channelCode = classes->colorSpaceTable[f];
        const int channel = ChannelOf(channelCode);
        if (channel >= 0) {
            stat = &block.channel[channel];
            scale = 255;
            // Cb and Cr statistics are centred on zero, so 128 is added back to bring them into
            // the byte range before scaling. A neutral mean of 0 becomes 128 and then the feature
            // 50.
            offset = channelCode == 10 || channelCode == 11 ? 128 : 0;
        } else {
            scale = 1;
            offset = 0;
        }
        const int code = classes->analysisDataTable[f];
        // Face presence is a yes or no feature, given the full span of the scale so that it counts
        // as much as a channel going from black to full.
        if (code == 13) {
            vector->feature[f] = info->faceCount != 0 ? 100 : 0;
            continue;
        }
        // The face size is already a percentage and needs no scaling, but
        // IICS_ImageAnalysis_FaceSize must have run before.
        if (code == 14) {
            vector->feature[f] = static_cast<uint8_t>(info->faceSize);
            continue;
        }
        int value = 0;
        int divisor = scale;
        // The offset is left out here because it would cancel in the difference.
        if (code == 18) {
            value = stat != nullptr ? stat->max - stat->min : 0;
        } else if (code == 19) {
            value = block.brightLevel;
            // The bright level is a byte value whatever channel was selected, so the divisor is
            // set explicitly; scale may be 1 at this point.
            divisor = 255;
        } else if (code == 1) {
            value = offset + (stat != nullptr ? stat->min : 0);
        } else if (code == 2) {
            value = offset + (stat != nullptr ? stat->mean : 0);
        } else {
            // Every remaining statistic code reads the maximum.
            value = offset + (stat != nullptr ? stat->max : 0);
        }
        // Half the scale is added to round to the nearest percent: a value of 127 gives (127 +
        // 12700) / 255 = 50, where plain division would give 49.
        vector->feature[f] = static_cast<uint8_t>((scale / 2 + value * 100) / divisor);
    }
}

// Euclidean distance between the features and the class vector that the caller has pointed the
// record at. Differences of 3 and 4 give 5, and anything below 1 counts as an exact match.
int IICS_IVC_Proc(const _VECTOR_INFO* vector) {
    double sum = 0.0;
    for (int f = 0; f < vector->dimensions; ++f) {
        const double d = static_cast<double>(vector->feature[f]) - vector->classVector[f];
        sum += d * d;
    }
    return Truncated(IICS_esd_sqrt(sum));
}

// Finds the nearest class, then the nearest class belonging to a different scene, and derives the
// confidence from the two distances. It moves the vector's class pointer along the table, so that
// pointer is changed on return.
void IICS_IVC_Main(const _V_ALL_CLASS_INFO* classes, _VECTOR_INFO* vector,
                   _V_CLASSIFY_RESULT* result) {
    const int n = classes->classCount;
    // Used only as a divisor below, where an empty vector would otherwise divide by zero.
    const int dimensions = vector->dimensions > 0 ? vector->dimensions : 1;
    int best = kNoDistance;
    int bestIndex = 0;
    for (int i = 0; i < n; ++i) {
        // The step is the table's own dimension count, not the limited one of the vector, since
        // the class vectors lie back to back at full length.
        vector->classVector = classes->classAxisTable + i * classes->dimensions;
        const int d = IICS_IVC_Proc(vector);
        // The strict comparison lets the earlier class in the table win a tie.
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    const int bestScene = n > 0 ? classes->classSceneTable[bestIndex] : 0;
    int second = kNoDistance;
    int secondIndex = 0;
    for (int i = 0; i < n; ++i) {
        // Classes of the winning scene are passed over, so the confidence tells how well two
        // scenes are separated and is not lowered by several similar classes of one scene.
        if (classes->classSceneTable[i] == bestScene) continue;
        vector->classVector = classes->classAxisTable + i * classes->dimensions;
        const int d = IICS_IVC_Proc(vector);
        if (d < second) {
            second = d;
            secondIndex = i;
        }
    }
    int confidence = 0;
    if (best == 0) {
        confidence = 100;
    } else if (best + second != 0) {
        // Distances 10 and 30 give 100 - 2000 / 40 = 50, and equal distances give 0. The nearest
        // distance never exceeds the second, so the result cannot become negative.
        confidence = 100 - best * 200 / (best + second);
    }
    result->classCount = n;
    result->nearest = bestIndex;
    // The reported distances are divided by the dimension count only now, after the confidence has
    // used the undivided ones.
    result->nearestDistance = best / dimensions;
    result->nearestScene = bestScene;
    result->nearestRatio = n > 0 ? classes->classRatioTable[bestIndex] : 0;
    result->second = secondIndex;
    result->secondDistance = second / dimensions;
    // When all classes share one scene, the index is still 0 and this reports the scene of the
    // first class, with the starting distance of 1000 behind it.
    result->secondScene = n > 0 ? classes->classSceneTable[secondIndex] : 0;
    result->secondRatio = n > 0 ? classes->classRatioTable[secondIndex] : 0;
    result->confidence = confidence;
}

// Makes the whole-image scene agree with the face count: landscape and night move to their
// variants with faces when faces were found, and back when there are none.
int IICS_SceneJudge(const _ANALYSIS_INFO* info, const _V_CLASSIFY_RESULT* whole) {
    const int s = whole->nearestScene;
    if (info->faceCount != 0) {
        if (s == IICS_SCENE_LANDSCAPE) return IICS_SCENE_LANDSCAPE_FACES;
        if (s == IICS_SCENE_NIGHT) return IICS_SCENE_NIGHT_FACES;
        return s;
    }
    switch (s) {
        case IICS_SCENE_LANDSCAPE_FACES:
            return IICS_SCENE_LANDSCAPE;
        case IICS_SCENE_NIGHT_FACES:
            return IICS_SCENE_NIGHT;
        case IICS_SCENE_PORTRAIT:
            // A portrait without faces takes the scene of the nearest other class.
            switch (whole->secondScene) {
                case IICS_SCENE_NIGHT_FACES:
                case IICS_SCENE_NIGHT:
                    return IICS_SCENE_NIGHT;
                default:
                    return IICS_SCENE_LANDSCAPE;
            }
        default:
            return s;
    }
}

// Classifies the grid parts in row order and keeps, beside each vote, the channel values from
// which the representative part is later chosen and reported.
void IICS_IVC_Part(const _ANALYSIS_INFO* info, const _V_ALL_CLASS_INFO* classes,
                   _SCENEJUDGE_RESULTINFO* votes, _IICS_ANARESULTTYPE type, int columns, int rows) {
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int k = r * columns + c;
            // Stops a grid larger than the vote arrays from writing past their end.
            if (k >= V::kParts) return;
            _VECTOR_INFO vector{};
            _V_CLASSIFY_RESULT result{};
            IICS_IVC_Init(info, classes, &vector, type, r, c);
            IICS_IVC_Main(classes, &vector, &result);
            votes->scene[k] = result.nearestScene;
            votes->ratio[k] = static_cast<uint8_t>(result.nearestRatio);
            votes->confidence[k] = result.confidence;
            const _ANALYSIS_BLOCK& b = info->part[r][c];
            int32_t* p = votes->part[k];
            p[V::kYMean] = b.channel[_ANALYSIS_BLOCK::kY].mean;
            // The Cb and Cr means are stored centred on zero, without the 128 that the feature
            // vector adds.
            p[V::kCbMean] = b.channel[_ANALYSIS_BLOCK::kCb].mean;
            p[V::kCrMean] = b.channel[_ANALYSIS_BLOCK::kCr].mean;
            p[V::kRMean] = b.channel[_ANALYSIS_BLOCK::kR].mean;
            p[V::kGMean] = b.channel[_ANALYSIS_BLOCK::kG].mean;
            p[V::kBMean] = b.channel[_ANALYSIS_BLOCK::kB].mean;
            p[V::kBrightLevel] = b.brightLevel;
            auto range = [&](int ch) { return b.channel[ch].max - b.channel[ch].min; };
            p[V::kYRange] = range(_ANALYSIS_BLOCK::kY);
            p[V::kCbRange] = range(_ANALYSIS_BLOCK::kCb);
            p[V::kCrRange] = range(_ANALYSIS_BLOCK::kCr);
        }
    }
}

// Gives the night weight from 0 to 50, rising with the under-exposure votes: 400 night and 200
// under-exposure votes give 25. Like its two siblings it also sets the representative part.
int IICS_CalcWeightforNightScape(_SCENEJUDGE_RESULTINFO* votes, int /*portrait*/, int night,
                                 int /*landscape*/, int underExposure) {
    ChooseRepresentative(votes);
    return night > 0 ? underExposure * 50 / night : 0;
}

// The counterpart for under-exposure starts at 100 and loses up to half as the night votes
// approach: 400 against 200 night votes give 75.
int IICS_CalcWeightforUnderExp(_SCENEJUDGE_RESULTINFO* votes, int /*portrait*/, int night,
                               int /*landscape*/, int underExposure) {
    ChooseRepresentative(votes);
    return underExposure < 1 ? 100 : 100 - night * 50 / underExposure;
}

// Landscape is weighted by how much the darker scenes compete with it: 500 votes against 150 for
// night and under-exposure together give 30. The two together can exceed the landscape votes,
// hence the limit of 100.
int IICS_CalcWeightforLandScape(_SCENEJUDGE_RESULTINFO* votes, int /*portrait*/, int night,
                                int landscape, int underExposure) {
    ChooseRepresentative(votes);
    return landscape < 1 ? 100 : std::min(100, (night + underExposure) * 100 / landscape);
}

// Adds up the votes of the parts per scene, picks the winner and derives its confidence and
// correction weight. Expects the votes as IICS_IVC_Part leaves them.
int IICS_SceneJudgePart(_SCENEJUDGE_RESULTINFO* votes) {
    int p = 0, n = 0, l = 0, u = 0;
    for (int k = 0; k < V::kParts; ++k) {
        // A part counts by its class ratio times its confidence, so a part lying equally near to
        // two scenes has confidence 0 and adds nothing.
        const int vote = votes->ratio[k] * votes->confidence[k];
        switch (votes->scene[k]) {
            case IICS_SCENE_PORTRAIT:
                p += vote;
                break;
            case IICS_SCENE_NIGHT:
                n += vote;
                break;
            case IICS_SCENE_LANDSCAPE:
                l += vote;
                break;
            case IICS_SCENE_UNDER_EXPOSURE:
                u += vote;
                break;
            // The scenes with faces have no sum of their own, so parts classified as such do not
            // take part in the vote.
            default:
                break;
        }
    }
    // Ties go to landscape over night, night over under-exposure, and anything over portrait.
    int scene = IICS_SCENE_PORTRAIT;
    if (l < n) {
        if (n < u) {
            scene = u >= p ? IICS_SCENE_UNDER_EXPOSURE : IICS_SCENE_PORTRAIT;
        } else {
            scene = n >= p ? IICS_SCENE_NIGHT : IICS_SCENE_PORTRAIT;
        }
    } else if (l < u) {
        scene = u >= p ? IICS_SCENE_UNDER_EXPOSURE : IICS_SCENE_PORTRAIT;
    } else {
        // With no votes at all every comparison is a tie and the result is landscape; confidence
        // and weight then come out as 0.
        scene = l >= p ? IICS_SCENE_LANDSCAPE : IICS_SCENE_PORTRAIT;
    }

    // Must precede the weight functions, which may overwrite it. Part 0 remains for a portrait
    // result and when every part votes landscape.
    votes->representative = 0;
    int weight = 0;
    int winner = 0;
    int runnerUp = 0;
    switch (scene) {
        case IICS_SCENE_NIGHT:
            weight = IICS_CalcWeightforNightScape(votes, p, n, l, u);
            winner = n;
            runnerUp = std::max({p, l, u});
            break;
        case IICS_SCENE_UNDER_EXPOSURE:
            weight = IICS_CalcWeightforUnderExp(votes, p, n, l, u);
            winner = u;
            runnerUp = std::max({p, n, l});
            break;
        case IICS_SCENE_LANDSCAPE:
            weight = IICS_CalcWeightforLandScape(votes, p, n, l, u);
            winner = l;
            runnerUp = std::max({p, n, u});
            break;
        default:
            winner = p;
            runnerUp = std::max({n, l, u});
            break;
    }
    // The same measure as for class distances, applied to votes: 3000 against a runner-up of 1000
    // gives 100 - 200000 / 4000 = 50.
    const int confidence =
        winner == 0 || winner + runnerUp == 0 ? 0 : 100 - runnerUp * 200 / (winner + runnerUp);

    // The more the portrait votes, the less the scene correction weighs.
    const int total = p + n + l + u;
    const int share = total > 0 ? p * 100 / total : 0;
    // The weight fades out linearly and reaches 0 at a portrait share of 20 percent. With a share
    // of 5 and a weight of 80 it becomes 15 * 80 / 20 = 60.
    weight = total > 0 && share < 21 ? (20 - share) * weight / 20 : 0;

    votes->voteScene = scene;
    votes->voteConfidence = confidence;
    votes->weight = weight;
    return scene;
}

// Overrides the scene for nearly colourless images and leaves it alone otherwise.
void IICS_SceneJudge_Extra(const _ANALYSIS_INFO* info, int* scene) {
    if (info->greyPercent > kGreyForNoCorrection) *scene = IICS_SCENE_NO_CORRECTION;
}

// Classifies the image as a whole and by parts and writes both results. The scene handed out comes
// from the vote of the parts; the whole-image result is only reported beside it.
void IICS_ImageVectorClassification(_ANALYSIS_INFO* info, _IICS_OUTPUTINFO* out,
                                    const _V_ALL_CLASS_INFO* wholeClasses,
                                    const _V_ALL_CLASS_INFO* partClasses) {
    _SCENEJUDGE_RESULTINFO votes;
    _V_CLASSIFY_RESULT whole;
    IICS_esd_memset(&votes, 0, sizeof(votes));
    IICS_esd_memset(&whole, 0, sizeof(whole));
    // Has to come before both classifications, as the face size can be one of their features.
    IICS_ImageAnalysis_FaceSize(info);

    _VECTOR_INFO vector{};
    IICS_IVC_Init(info, wholeClasses, &vector, IICS_ANARESULT_WHOLE, 0, 0);
    IICS_IVC_Main(wholeClasses, &vector, &whole);
    const int wholeScene = IICS_SceneJudge(info, &whole);

    IICS_IVC_Part(info, partClasses, &votes, IICS_ANARESULT_PART, _ANALYSIS_INFO::kGrid,
                  _ANALYSIS_INFO::kGrid);
    const int voteScene = IICS_SceneJudgePart(&votes);
    // Works on a copy, so the no-correction override reaches the final scene while the reported
    // part vote keeps its own result.
    int scene = voteScene;
    IICS_SceneJudge_Extra(info, &scene);

    out->sceneId = scene;
    out->confidence = votes.voteConfidence;
    for (int k = 0; k < _IICS_OUTPUTINFO::kParts; ++k) out->partScene[k] = votes.scene[k];
    // Limited on both sides, so the count written out always matches the number of filled face
    // entries.
    const int faces = std::max(0, std::min(info->faceCount, _IICS_OUTPUTINFO::kFaces));
    out->faceCount = static_cast<int16_t>(faces);
    for (int i = 0; i < _IICS_OUTPUTINFO::kFaces; ++i) {
        _IICS_OUTPUTFACE& f = out->face[i];
        // Every slot is cleared first, so entries beyond the face count hold zeros instead of
        // values from an earlier call.
        f = {};
        if (i >= faces) continue;
        f.y = static_cast<int16_t>(info->face[i].yMean);
        f.cb = static_cast<int16_t>(info->face[i].cbMean);
        f.cr = static_cast<int16_t>(info->face[i].crMean);
    }
    out->wholeScene = wholeScene;
    out->wholeConfidence = whole.confidence;
    out->partVoteScene = voteScene;
    out->partVoteConfidence = votes.voteConfidence;
    out->weight = votes.weight;
    // The index is valid only after IICS_SceneJudgePart has run.
    const int32_t* rep = votes.part[votes.representative];
    out->representativeY = static_cast<int16_t>(rep[V::kYMean]);
    out->representativeCb = static_cast<int16_t>(rep[V::kCbMean]);
    out->representativeCr = static_cast<int16_t>(rep[V::kCrMean]);
}
