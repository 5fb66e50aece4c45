/*
 * Builds the fixed people of the sample game. The player list is made once, on first use, from
 * hand-set Person traits and eight-colour palettes. NpcPerson derives each NPC's traits and
 * expression from one Random seeded by archive number and image index, so the same pair always
 * gives the same person. Its draws happen in a fixed order, so adding, removing or reordering a
 * draw changes every later trait of every NPC. The ramp numbers it picks are positions in
 * NpcColours, and each NpcArchives theme selects one case of its theme switch.
 */
#include "sample/Cast.h"

#include "sample/Random.h"

namespace pellomir {

namespace {

// Ramp order of a player palette: outline, skin, hair, iris, cloth, cloth2, trim, metal,
// white, lips, then unused ramps.
std::array<uint32_t, 16> Colours(uint32_t skin, uint32_t hair, uint32_t iris, uint32_t cloth, uint32_t cloth2, uint32_t trim, uint32_t metal, uint32_t lips)
{
    // Index 0 is a fixed dark outline and index 8 a fixed near-white, and six identical greys fill
    // indices 10 to 15. The argument order therefore differs from the array order around those
    // fixed slots.
    return {Rgb(52, 38, 44), skin, hair, iris, cloth, cloth2, trim, metal, Rgb(246, 244, 238), lips,
            Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(128, 128, 128)};
}

// Each block starts from a default Person and overrides only the listed fields. The comma
// operators just chain the assignments.
std::vector<PlayerCharacter> MakePlayers()
{
    std::vector<PlayerCharacter> cast;
    {
        Person p;  // Ferro: young swordsman, spiky auburn hair, blue tunic under plate
        p.hair = HairStyle::Spiky, p.outfit = Outfit::Armour, p.headwear = Headwear::Headband, p.jaw = 0.6, p.shoulders = 1.05;
        // The aggregate follows PlayerCharacter's field order: archive 1145, data type 0, a 220 x
        // 300 portrait, 8 images, the person, then the palette. The palette arguments run skin,
        // hair, iris, cloth, cloth2, trim, metal, lips.
        cast.push_back({1145, 0, 220, 300, 8, p, Colours(Rgb(240, 196, 160), Rgb(178, 74, 40), Rgb(60, 120, 210), Rgb(50, 90, 170), Rgb(120, 40, 40), Rgb(210, 60, 50), Rgb(172, 178, 190), Rgb(200, 92, 92))});
    }
    {
        Person p;  // Quenna: mage, long lavender hair, purple robe, circlet
        p.hair = HairStyle::Long, p.outfit = Outfit::Robe, p.headwear = Headwear::Circlet, p.feminine = true, p.jaw = 0.15, p.shoulders = 0.85, p.eyeSize = 1.1, p.hairLevel = 10;
        cast.push_back({1147, 0, 204, 292, 8, p, Colours(Rgb(250, 216, 192), Rgb(186, 164, 222), Rgb(150, 60, 170), Rgb(110, 50, 140), Rgb(60, 30, 80), Rgb(226, 188, 90), Rgb(232, 196, 100), Rgb(222, 104, 124))});
    }
    {
        Person p;  // Dovik: broad smith, bald with a full beard and a scar
        p.hair = HairStyle::Bald, p.outfit = Outfit::Vest, p.beard = true, p.scar = true, p.jaw = 1.0, p.headWidth = 1.12, p.headHeight = 1.02,
        p.shoulders = 1.2, p.neck = 1.45, p.eyeSize = 0.85, p.skinLevel = 9;
        // Data type 1 entries sit among type 0 and type 2 ones, so the eight players cover all
        // three data types.
        cast.push_back({421, 1, 250, 300, 8, p, Colours(Rgb(214, 154, 112), Rgb(120, 74, 40), Rgb(96, 70, 40), Rgb(112, 78, 48), Rgb(90, 60, 40), Rgb(150, 110, 60), Rgb(164, 164, 170), Rgb(176, 92, 82))});
    }
    {
        Person p;  // Yaelle: archer in a green hood, blonde bob, freckles
        p.hair = HairStyle::Bob, p.outfit = Outfit::Tunic, p.headwear = Headwear::Hood, p.feminine = true, p.freckles = true, p.jaw = 0.3, p.shoulders = 0.9, p.hairLevel = 10;
        cast.push_back({1138, 1, 200, 282, 8, p, Colours(Rgb(246, 206, 172), Rgb(234, 200, 110), Rgb(60, 150, 80), Rgb(70, 124, 70), Rgb(40, 92, 56), Rgb(150, 108, 62), Rgb(190, 190, 196), Rgb(222, 112, 112))});
    }
    {
        Person p;  // Orsa: elderly healer, grey bun, spectacles, white and teal robe
        p.hair = HairStyle::Bun, p.outfit = Outfit::Robe, p.glasses = true, p.feminine = true, p.age = 2, p.jaw = 0.4, p.shoulders = 0.95, p.hairLevel = 10;
        // One of the two data type 2 entries, Kelder being the other.
        cast.push_back({1140, 2, 228, 300, 8, p, Colours(Rgb(236, 202, 178), Rgb(200, 200, 206), Rgb(60, 140, 150), Rgb(70, 150, 150), Rgb(226, 226, 220), Rgb(200, 170, 90), Rgb(140, 100, 60), Rgb(190, 112, 112))});
    }
    {
        Person p;  // Kelder: knight in a plumed helmet, moustache
        p.hair = HairStyle::Short, p.outfit = Outfit::Armour, p.headwear = Headwear::Helmet, p.moustache = true, p.jaw = 0.9, p.shoulders = 1.2, p.eyeSize = 0.9, p.neck = 1.2;
        cast.push_back({1136, 2, 240, 310, 8, p, Colours(Rgb(226, 182, 146), Rgb(58, 44, 40), Rgb(90, 110, 140), Rgb(40, 50, 96), Rgb(176, 30, 40), Rgb(200, 170, 80), Rgb(152, 162, 178), Rgb(182, 100, 90))});
    }
    {
        Person p;  // Hapsa: young girl with a coral ponytail and a yellow dress
        p.hair = HairStyle::Ponytail, p.outfit = Outfit::Dress, p.feminine = true, p.age = 0, p.earrings = true, p.jaw = 0.1, p.shoulders = 0.8, p.eyeSize = 1.2, p.hairLevel = 9;
        cast.push_back({419, 0, 190, 270, 8, p, Colours(Rgb(255, 222, 198), Rgb(240, 116, 90), Rgb(210, 140, 40), Rgb(232, 192, 60), Rgb(220, 110, 50), Rgb(244, 244, 232), Rgb(204, 204, 214), Rgb(232, 112, 124))});
    }
    {
        Person p;  // Weylin: lean scholar in a dark coat, long black hair, thin moustache
        p.hair = HairStyle::Long, p.outfit = Outfit::Coat, p.moustache = true, p.earrings = true, p.jaw = 0.3, p.headHeight = 1.08, p.headWidth = 0.92,
        p.shoulders = 0.95, p.eyeSize = 0.9, p.hairLevel = 8, p.skinLevel = 11;
        cast.push_back({825, 1, 212, 300, 8, p, Colours(Rgb(236, 212, 192), Rgb(46, 50, 78), Rgb(200, 160, 50), Rgb(54, 48, 66), Rgb(116, 30, 62), Rgb(190, 190, 200), Rgb(210, 210, 220), Rgb(190, 110, 110))});
    }
    return cast;
}

}  // namespace

const std::vector<PlayerCharacter>& PlayerCharacters()
{
    // A function-local static is built once, on the first call, with thread-safe initialisation.
    // The returned reference stays valid for the rest of the program.
    static const std::vector<PlayerCharacter> cast = MakePlayers();
    return cast;
}

const std::vector<NpcArchive>& NpcArchives()
{
    // Themes 1 to 7 each match a case in NpcPerson. Theme 0 falls to the default there and keeps
    // the base draws unchanged.
    static const std::vector<NpcArchive> archives = {{1134, 0}, {1164, 1}, {1458, 2}, {1512, 3}, {1578, 4}, {1667, 5}, {1692, 6}, {1715, 7}};
    return archives;
}

// Ramps: 0 outline, 1-3 skins, 4-8 hair (black, brown, blond, red, grey), 9 red, 10 blue,
// 11 green, 12 purple, 13 leather, 14 metal, 15 white.
const std::array<uint32_t, 16>& NpcColours()
{
    static const std::array<uint32_t, 16> colours = {
        Rgb(50, 38, 44), Rgb(246, 210, 182), Rgb(214, 160, 118), Rgb(150, 100, 70), Rgb(44, 40, 46), Rgb(120, 76, 44),
        Rgb(226, 192, 112), Rgb(190, 80, 44), Rgb(196, 196, 202), Rgb(186, 52, 58), Rgb(58, 88, 166), Rgb(70, 130, 72),
        Rgb(112, 62, 142), Rgb(136, 94, 56), Rgb(168, 172, 184), Rgb(244, 242, 236)};
    return colours;
}

Person NpcPerson(const NpcArchive& archive, int32_t image, Expression& expression)
{
    // Distinct images below 1000 in one archive get distinct seeds. For example, archive 1164
    // image 3 adds 1164003 to the base constant.
    Random rng(0x5EED0000ull + static_cast<uint64_t>(archive.archiveNumber) * 1000 + static_cast<uint64_t>(image));
    Person p;
    p.ramps.outline = 0, p.ramps.metal = 14, p.ramps.white = 15, p.ramps.lips = 9;
    p.ramps.skin = rng.Range(1, 3);
    p.ramps.hair = rng.Range(4, 8);
    // A table of ramp numbers: two eye colours plus the leather and two hair ramps of NpcColours.
    static const int irises[] = {10, 11, 13, 5, 4};
    p.ramps.iris = irises[rng.Range(0, 4)];
    p.ramps.cloth = rng.Range(9, 13);
    // The offset is 1 to 4, never a multiple of 5, so cloth2 stays in ramps 9 to 13 and always
    // differs from cloth. For example, cloth 12 with offset 3 gives 9 + (3 + 3) % 5 = 10.
    p.ramps.cloth2 = 9 + (p.ramps.cloth - 9 + rng.Range(1, 4)) % 5;
    static const int trims[] = {6, 15, 14, 13};
    p.ramps.trim = trims[rng.Range(0, 3)];
    p.feminine = rng.Percent(50);
    p.age = rng.Percent(15) ? 2 : 1;
    static const HairStyle styles[] = {HairStyle::Short, HairStyle::Spiky, HairStyle::Long, HairStyle::Bob, HairStyle::Ponytail, HairStyle::Bun, HairStyle::Bald};
    // Masculine picks can reach Bald, the last entry; the feminine bound stops at Bun.
    p.hair = styles[rng.Range(0, p.feminine ? 5 : 6)];
    // Relies on the enumerator order of Outfit. Feminine picks get one more candidate than
    // masculine ones.
    p.outfit = static_cast<Outfit>(rng.Range(0, p.feminine ? 5 : 4));
    p.headwear = rng.Percent(35) ? static_cast<Headwear>(rng.Range(1, 5)) : Headwear::None;
    // Themes run after the base draws and overwrite them. Any draw made inside a case also shifts
    // every later draw for that person.
    switch (archive.theme) {
    case 1: p.age = 0; break;                                                               // children
    case 2: p.outfit = Outfit::Armour, p.headwear = rng.Percent(60) ? Headwear::Helmet : Headwear::None; break;  // guards
    case 3: p.outfit = rng.Percent(50) ? Outfit::Vest : Outfit::Coat; if (rng.Percent(40)) p.headwear = Headwear::Hat; break;  // traders
    case 4: p.outfit = rng.Percent(60) ? Outfit::Tunic : Outfit::Vest; if (rng.Percent(45)) p.headwear = rng.Percent(50) ? Headwear::Hat : Headwear::Hood; break;
    case 5: p.outfit = p.feminine ? Outfit::Dress : Outfit::Coat; p.headwear = rng.Percent(40) ? Headwear::Circlet : Headwear::None; break;  // nobles
    case 6: p.age = 2; break;                                                               // elders
    case 7: p.outfit = Outfit::Robe; p.headwear = rng.Percent(60) ? Headwear::Hood : Headwear::None; break;  // mystics
    default: break;
    }
    // Ramp 8 is the grey hair ramp. The extra Percent draw happens only for elders.
    if (p.age == 2)
        p.ramps.hair = rng.Percent(70) ? 8 : p.ramps.hair;
    // Catches a Dress drawn at random for a masculine person; theme 5 only hands out Dress to
    // feminine ones.
    if (p.outfit == Outfit::Dress && !p.feminine)
        p.outfit = Outfit::Tunic;
    p.headWidth = 0.9 + rng.Unit() * 0.22;
    p.headHeight = 0.92 + rng.Unit() * 0.18;
    p.jaw = p.feminine ? rng.Unit() * 0.4 : 0.4 + rng.Unit() * 0.6;
    p.shoulders = (p.feminine ? 0.8 : 0.95) + rng.Unit() * 0.25;
    p.eyeSize = 0.85 + rng.Unit() * 0.3;
    p.neck = 0.9 + rng.Unit() * 0.4;
    // Short-circuiting skips the Percent draw when an earlier condition fails. The number of draws
    // therefore varies per person, and the order of these conditions affects every later trait.
    p.beard = !p.feminine && p.age > 0 && rng.Percent(30);
    p.moustache = !p.feminine && !p.beard && rng.Percent(20);
    p.glasses = rng.Percent(12);
    p.earrings = rng.Percent(20);
    p.scar = !p.feminine && rng.Percent(10);
    p.freckles = rng.Percent(15);
    p.skinLevel = rng.Range(9, 11);
    p.hairLevel = rng.Range(8, 10);
    p.clothLevel = rng.Range(8, 10);
    p.lean = rng.Range(-6, 6);
    p.lookX = rng.Range(-2, 2);
    // The expression is the last draw and leaves through the out-parameter.
    expression = static_cast<Expression>(rng.Range(0, ExpressionCount - 1));
    return p;
}

}  // namespace pellomir
