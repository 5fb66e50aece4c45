/*
 * Builds the whole sample game folder from seeded procedural art. WriteSampleGame makes the
 * folders, then turns each MapFiles entry into bytes through LayOutMap, BuildMap and WriteD2m, and
 * draws each player, NPC and frame archive with the portrait and frame painters before packing it.
 * Indexed pictures are turned into runs of covered pixels by RowRuns, which both map panel images
 * and run-coded archive images store. Atlas archives instead place ARGB4444 pictures with
 * AtlasBuilder, where every Add must come before the single Finish. SharedPanelImages is built
 * once and copied into every map.
 */
#include "sample/SampleGame.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "formats/D2m.h"
#include "platform/Error.h"
#include "platform/FileError.h"
#include "platform/Format.h"
#include "sample/Cast.h"
#include "sample/D2mWriter.h"
#include "sample/DtxWriter.h"
#include "sample/FrameArt.h"
#include "sample/MapLayout.h"
#include "sample/PackedWriter.h"
#include "sample/SampleScript.h"

namespace pellomir {

namespace {

// The covered pixels of one picture row as runs: (first column, length).
std::vector<std::pair<int32_t, int32_t>> RowRuns(const IndexCanvas& c, int32_t y)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    int32_t x = 0;
    while (x < c.width) {
        // Pixels with alpha below 128 count as uncovered. For example, a row with alphas 0, 200,
        // 255, 50, 130 gives the runs (1, 2) and (4, 1).
        if (c.alpha[c.At(x, y)] < 128) {
            ++x;
            continue;
        }
        int32_t start = x;
        while (x < c.width && c.alpha[c.At(x, y)] >= 128)
            ++x;
        runs.push_back({start, x - start});
    }
    return runs;
}

TD2mPanelImage ToPanelImage(const PanelArt& art, const std::array<uint16_t, 256>& palette)
{
    TD2mPanelImage image;
    image.Type = art.type;
    image.Id = art.id;
    image.Palette = palette;
    image.OffsetX = art.art.left;
    image.OffsetY = art.art.top;
    const IndexCanvas& c = art.art.picture;
    // Each run's indices are taken as `length` consecutive entries of `index`, starting at At(x,
    // y).
    for (int32_t y = 0; y < c.height; ++y)
        for (auto [x, length] : RowRuns(c, y))
            image.AddRun(x, y, std::span<const uint8_t>(c.index).subspan(c.At(x, y), static_cast<size_t>(length)));
    return image;
}

const std::vector<TD2mPanelImage>& SharedPanelImages()
{
    // The static local is built on the first call only, so every map shares one converted panel
    // list.
    static const std::vector<TD2mPanelImage> images = [] {
        std::vector<TD2mPanelImage> list;
        auto palette = ToRgb565(MapPalette());
        for (const PanelArt& art : SharedPanels())
            list.push_back(ToPanelImage(art, palette));
        return list;
    }();
    return images;
}

TD2m BuildMap(const SampleMap& layout)
{
    TD2m map;
    map.Aux1 = 1;
    map.SetSize(layout.width, layout.height);
    auto palette = ToRgb565(MapPalette());
    for (const TD2mPanelImage& image : SharedPanelImages())
        map.AddPanelImage(image);
    for (int32_t by = 0; by < map.BlocksY; ++by)
        for (int32_t bx = 0; bx < map.BlocksX; ++bx) {
            // Position of this block in the layout's per-block arrays, pixelHeights and ownList.
            size_t index = static_cast<size_t>(by * layout.blocksX + bx);
            TD2mPlan& block = map.Plan(bx, by);
            int32_t u0 = bx * CellsPerBlock, v0 = by * CellsPerBlock;
            // Blocks on the right and bottom edges can hold fewer cells. With blocks of 8 cells
            // and a map width of 13, the second block column gets 13 - 8 = 5 columns.
            int32_t w = std::min(CellsPerBlock, layout.width - u0), h = std::min(CellsPerBlock, layout.height - v0);
            block.SetCellSize(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
            block.PixelHeight = layout.pixelHeights[index];
            // A fixed pattern picks which blocks get a side item. For example, (3,0), (1,1) and
            // (6,2) all give a remainder of 3. Each item's bytes wrap at 256.
            if ((bx + 2 * by) % 7 == 3) {
                // Side items are carried by the format but mean nothing to the tool.
                TD2mSideItem item;
                for (size_t k = 0; k < item.Data.size(); ++k)
                    item.Data[k] = static_cast<uint8_t>(bx * 8 + by + k);
                block.AddSideItem(item);
            }
            // A negative ownList entry means the block has no panel images of its own.
            if (layout.ownList[index] >= 0)
                for (const PanelArt& art : layout.ownLists[static_cast<size_t>(layout.ownList[index])])
                    block.AddPanelImage(ToPanelImage(art, palette));
            // panelIds covers the whole map row by row with a stride of layout.width, so block
            // cell (c, r) reads map cell (u0 + c, v0 + r).
            for (int32_t r = 0; r < h; ++r)
                for (int32_t c = 0; c < w; ++c)
                    block.Cell(static_cast<size_t>(c), static_cast<size_t>(r)).PanelId =
                        layout.panelIds[static_cast<size_t>(v0 + r) * static_cast<size_t>(layout.width) + static_cast<size_t>(u0 + c)];
        }
    return map;
}

struct MapFile {
    const char* name;
    bool packed;
    MapStyle style;
};

// Each entry is a map's file name, whether it is zip-packed, and its layout style. Distinct seeds
// give each map a different layout, and only 0130 is written unpacked.
std::vector<MapFile> MapFiles()
{
    std::vector<MapFile> files;
    auto style = [](int32_t w, int32_t h, uint64_t seed) { return MapStyle{w, h, seed}; };
    {
        MapStyle s = style(13, 13, 1);  // a walled yard
        s.roads = 0, s.walls = 1, s.water = 0.1;
        files.push_back({"0001.d2m.zip", true, s});
    }
    {
        MapStyle s = style(20, 12, 2);  // a beach
        s.water = 0.45, s.roads = 0;
        files.push_back({"0002.d2m.zip", true, s});
    }
    {
        MapStyle s = style(9, 16, 3);  // a forest path
        s.forest = 0.35, s.water = 0.1;
        files.push_back({"0003.d2m.zip", true, s});
    }
    {
        MapStyle s = style(100, 80, 100);  // a village on a river
        s.river = true, s.roads = 3, s.plazas = 1, s.walls = 1, s.pits = 1;
        s.firstPlazaX = 4, s.firstPlazaY = 3;  // the square under the editor's first view
        files.push_back({"0100.d2m.zip", true, s});
    }
    {
        MapStyle s = style(60, 44, 120);  // woods around a lake
        s.water = 0.34, s.forest = 0.52, s.roads = 1, s.walls = 1;
        files.push_back({"0120.d2m.zip", true, s});
    }
    {
        MapStyle s = style(36, 40, 130);  // a paved town, stored unpacked
        s.paved = true, s.roads = 3, s.plazas = 1, s.water = 0.12;
        files.push_back({"0130.d2m", false, s});
    }
    {
        MapStyle s = style(300, 300, 900);  // the open country the benchmarks roam
        s.river = true, s.roads = 8, s.plazas = 4, s.walls = 5, s.pits = 3;
        files.push_back({"0900.d2m.zip", true, s});
    }
    return files;
}

std::vector<uint8_t> ToBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void AddRunImage(DtxArchiveData& archive, const IndexCanvas& c, bool sixteenBit, const RampPalette& colours)
{
    DtxImageData image;
    image.header.ExtentX = static_cast<int16_t>(c.width);
    image.header.ExtentY = static_cast<int16_t>(c.height);
    image.header.MirrorWidth = c.width;
    image.header.DisplayHeight = c.height;
    // Images share one pixel pool, so each image records where its pixels begin.
    image.header.PixelOffset = static_cast<int32_t>(archive.pixelPool.size());
    for (int32_t y = 0; y < c.height; ++y)
        for (auto [x, length] : RowRuns(c, y)) {
            image.header.Runs.push_back({x, y, length});
            for (int32_t k = 0; k < length; ++k) {
                uint8_t index = c.index[c.At(x + k, y)];
                // 16-bit archives store each pixel as RGB565 in two bytes, low byte first. Other
                // archives store the one-byte palette index.
                if (sixteenBit) {
                    uint16_t colour = ToRgb565(colours[index]);
                    archive.pixelPool.push_back(static_cast<uint8_t>(colour & 0xFF));
                    archive.pixelPool.push_back(static_cast<uint8_t>(colour >> 8));
                } else {
                    archive.pixelPool.push_back(index);
                }
            }
        }
    image.header.RunCount = static_cast<int32_t>(image.header.Runs.size());
    archive.images.push_back(std::move(image));
}

// Lays pictures out left to right in rows on an atlas whose sides are whole tiles.
class AtlasBuilder {
public:
    explicit AtlasBuilder(int32_t width) : width_(width) {}

    void Add(DtxArchiveData& archive, const ArgbPicture& picture)
    {
        // A picture that no longer fits on the current row starts a new row below the tallest
        // picture so far. A 2-pixel gap separates pictures and rows.
        if (x_ + picture.width > width_) {
            x_ = 0;
            y_ += rowHeight_ + 2;
            rowHeight_ = 0;
        }
        DtxImageData image;
        image.atlasHeader.SrcX = x_;
        image.atlasHeader.SrcY = y_;
        image.atlasHeader.Width = picture.width;
        image.atlasHeader.Height = picture.height;
        image.atlasHeader.ExtentX = static_cast<int16_t>(picture.width);
        image.atlasHeader.ExtentY = static_cast<int16_t>(picture.height);
        archive.images.push_back(image);
        pictures_.push_back({x_, y_, picture});
        x_ += picture.width + 2;
        rowHeight_ = std::max(rowHeight_, picture.height);
    }

    void Finish(DtxArchiveData& archive)
    {
        // The used height is rounded up to whole tiles. With a tile size of 64, a used height of
        // 70 becomes 128.
        int32_t height = y_ + rowHeight_;
        archive.atlasWidth = width_;
        archive.atlasHeight = (height + DtxTileSize - 1) / DtxTileSize * DtxTileSize;
        // The atlas is zero-filled, so the gaps and the padding stay fully transparent.
        archive.atlas.assign(static_cast<size_t>(archive.atlasWidth) * static_cast<size_t>(archive.atlasHeight), 0);
        // Pictures are copied in only here, so Finish must follow the last Add and run just once.
        for (const Placed& p : pictures_)
            for (int32_t y = 0; y < p.picture.height; ++y)
                for (int32_t x = 0; x < p.picture.width; ++x)
                    archive.atlas[static_cast<size_t>(p.y + y) * static_cast<size_t>(width_) + static_cast<size_t>(p.x + x)] =
                        p.picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.picture.width) + static_cast<size_t>(x)];
    }

private:
    struct Placed {
        int32_t x, y;
        ArgbPicture picture;
    };
    int32_t width_;
    int32_t x_ = 0, y_ = 0, rowHeight_ = 0;
    std::vector<Placed> pictures_;
};

ArgbPicture ToArgb(const IndexCanvas& c, const RampPalette& colours)
{
    // Fully transparent pixels stay 0 instead of taking a palette colour.
    ArgbPicture p{c.width, c.height, std::vector<uint16_t>(c.index.size(), 0)};
    for (size_t i = 0; i < c.index.size(); ++i)
        if (c.alpha[i] != 0)
            p.pixels[i] = ToArgb4444(colours[c.index[i]], c.alpha[i]);
    return p;
}

// Player images run through the expressions; small shifts of head and gaze keep them lively.
Person Posed(const PlayerCharacter& pc, int32_t image)
{
    Person p = pc.person;
    // Both tables have 8 entries, the same as ExpressionCount. Image i and image i + 8 therefore
    // get the same pose and the same expression.
    static const double leans[] = {0, 3, -2, 0, -3, 2, 0, 4};
    static const double looks[] = {0, 1.5, -1, 0, -1.5, 0, 1, -1};
    p.lean += leans[image % 8];
    p.lookX += looks[image % 8];
    return p;
}

std::vector<uint8_t> PlayerArchive(const PlayerCharacter& pc)
{
    RampPalette colours = BuildRamps(pc.colours);
    DtxArchiveData archive;
    archive.dataTypeWord = DtxDataTypeWords[pc.dataType];
    archive.palette = ToRgb565(colours);
    AtlasBuilder atlas(1024);
    for (int32_t i = 0; i < pc.imageCount; ++i) {
        // Data type 2 goes to the ARGB atlas, type 1 to 16-bit runs, and any other type to 8-bit
        // indexed runs.
        IndexCanvas picture = DrawPortrait(Posed(pc, i), static_cast<Expression>(i % ExpressionCount), pc.width, pc.height);
        if (pc.dataType == 2)
            atlas.Add(archive, ToArgb(picture, colours));
        else
            AddRunImage(archive, picture, pc.dataType == 1, colours);
    }
    if (pc.dataType == 2)
        atlas.Finish(archive);
    return WriteDtx(archive);
}

std::vector<uint8_t> NpcArchiveBytes(const NpcArchive& npc)
{
    RampPalette colours = BuildRamps(NpcColours());
    DtxArchiveData archive;
    archive.dataTypeWord = DtxDataTypeWords[0];
    archive.palette = ToRgb565(colours);
    for (int32_t i = 0; i < NpcImagesPerArchive; ++i) {
        Expression expression = Expression::Neutral;
        // The expression starts as Neutral and is passed to NpcPerson along with the image number
        // before the portrait is drawn with it.
        Person person = NpcPerson(npc, i, expression);
        AddRunImage(archive, DrawPortrait(person, expression, NpcWidth, NpcHeight), false, colours);
    }
    return WriteDtx(archive);
}

std::vector<uint8_t> FrameArchive()
{
    DtxArchiveData archive;
    // The frame archive uses the atlas data type and sets no palette, because its pictures are
    // already ARGB.
    archive.dataTypeWord = DtxDataTypeWords[2];
    AtlasBuilder atlas(1024);
    atlas.Add(archive, CursorArrow());
    atlas.Add(archive, PageMarker());
    atlas.Add(archive, DialogueFrame());
    atlas.Finish(archive);
    return WriteDtx(archive);
}

// %.4d pads to four digits, so 382 gives "0382.dtx.zip".
std::string ArchiveName(int32_t number) { return Format("%.4d.dtx.zip", number); }

// zlib's default level: within a few percent of the best size at a sixth of the time.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& bytes) { return PackBytes(bytes, static_cast<int32_t>(bytes.size()), 6); }

}  // namespace

void WriteSampleGame(const std::string& folder)
{
    namespace fs = std::filesystem;
    fs::path root(folder);
    // Each folder is created if missing. An error code, or a path that exists but is not a folder,
    // raises CannotCreateFolder with the system error value or ENOTDIR.
    for (const fs::path& dir : {root, root / "Map", root / "TEX"}) {
        std::error_code error;
        fs::create_directories(dir, error);
        if (error || !fs::is_directory(dir, error)) throw CannotCreateFolder(dir.string(), error ? error.value() : ENOTDIR);
    }

    WriteFileBytes((root / "Orlavane.dat").string(),
                   ToBytes("ORLAVANE SAMPLE DATA 1\r\nThis folder was written by pellomir make-sample.\r\n"));

    for (const MapFile& file : MapFiles()) {
        // Each map's layout is generated from its style, converted to the format's structure,
        // encoded, and then packed unless the entry says otherwise.
        std::vector<uint8_t> bytes = WriteD2m(BuildMap(LayOutMap(file.style)));
        WriteFileBytes((root / "Map" / file.name).string(), file.packed ? Pack(bytes) : bytes);
    }

    fs::path tex = root / "TEX";
    for (const PlayerCharacter& pc : PlayerCharacters())
        WriteFileBytes((tex / ArchiveName(pc.archiveNumber)).string(), Pack(PlayerArchive(pc)));
    for (const NpcArchive& npc : NpcArchives())
        WriteFileBytes((tex / ArchiveName(npc.archiveNumber)).string(), Pack(NpcArchiveBytes(npc)));
    // The frame archive always goes under number 382, next to the player and NPC archives named by
    // their own numbers.
    WriteFileBytes((tex / ArchiveName(382)).string(), Pack(FrameArchive()));

    // The script is written unpacked, as CP932 bytes with CRLF line ends.
    const std::string script = SampleScriptBytes();
    WriteFileBytes((root / "script.txt").string(), ToBytes(script));
}

}  // namespace pellomir
