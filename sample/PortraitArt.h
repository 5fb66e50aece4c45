// Procedural portraits for the sample game: a head-and-shoulders picture of one person with one
// expression, painted in palette terms (see Canvas.h) so that every archive type can store it.
#pragma once

#include <cstdint>

#include "sample/Canvas.h"

namespace pellomir {

enum class HairStyle : uint8_t { Short, Spiky, Long, Bob, Ponytail, Bun, Bald };
enum class Outfit : uint8_t { Tunic, Armour, Robe, Vest, Coat, Dress };
enum class Headwear : uint8_t { None, Headband, Circlet, Hood, Helmet, Hat };
enum class Expression : uint8_t { Neutral, Smile, Laugh, Angry, Sad, Surprised, Worried, Smirk };
inline constexpr int ExpressionCount = 8;

// Which ramp of the archive palette each part of a person is painted with.
struct PersonRamps {
    int outline = 0, skin = 1, hair = 2, iris = 3, cloth = 4, cloth2 = 5, trim = 6, metal = 7, white = 8, lips = 9;
};

struct Person {
    PersonRamps ramps;
    HairStyle hair = HairStyle::Short;
    Outfit outfit = Outfit::Tunic;
    Headwear headwear = Headwear::None;
    bool feminine = false;
    int age = 1;  // 0 young, 1 adult, 2 old
    double headWidth = 1.0, headHeight = 1.0;
    double jaw = 0.5;  // 0 pointed chin .. 1 square jaw
    double shoulders = 1.0, eyeSize = 1.0, neck = 1.0;
    bool beard = false, moustache = false, glasses = false, earrings = false, scar = false, freckles = false;
    int skinLevel = 10, hairLevel = 9, clothLevel = 9;
    double lean = 0;    // head shift to the side, in pixels of a 220-wide portrait
    double lookX = 0;   // gaze shift, same unit
};

IndexCanvas DrawPortrait(const Person& person, Expression expression, int32_t width, int32_t height);

}  // namespace pellomir
