/*
 * Serialises a TD2m into the little-endian D2M byte stream through the D2mOut collector. Put
 * writes integers lowest byte first and byte arrays as they stand. Count16 guards the 16-bit
 * counts, and PanelImage and Plan lay out the nested records. WriteD2m writes the header and the
 * map's own images, then every plan record, and only then every plan's Aux4 bytes. Any thrown
 * Error discards all bytes written so far.
 */
#include "sample/D2mWriter.h"

#include <span>
#include <type_traits>

#include "platform/Error.h"

namespace pellomir {

namespace {

class D2mOut {
public:
    template <typename T>
        requires std::is_integral_v<T>
    void Put(T value)
    {
        // Shifting the unsigned copy gives the same byte order on any host. For example, an
        // int16_t of -2 becomes 0xFFFE and is written as FE FF.
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    void Put(std::span<const uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }

    void Count16(size_t count)
    {
        // For example, 65536 entries throw rather than wrap to 0.
        if (count > 0xFFFF) throw Error("too many entries for a 16-bit count");
        Put(static_cast<uint16_t>(count));
    }

    void PanelImage(const TD2mPanelImage& image)
    {
        Put(image.Type);
        // Types other than 0, 3 and 4 stop after their type byte.
        if (image.Type != 0 && image.Type != 3 && image.Type != 4) return;
        Put(image.Id);
        // Type 3 skips Aux1 and Aux2, and only type 0 carries Aux3.
        if (image.Type != 3) {
            Put(image.Aux1);
            Put(image.Aux2);
            if (image.Type == 0) Put(image.Aux3);
        }
        Put(image.Aux4);
        Put(image.Aux5);
        // Type 0 has no palette or runs; only types 3 and 4 go on.
        if (image.Type == 0) return;
        for (uint16_t colour : image.Palette) Put(colour);
        // The run count is 32-bit, and Aux6 appears only when at least one run follows.
        Put(static_cast<int32_t>(image.Runs.size()));
        if (!image.Runs.empty()) Put(image.Aux6);
        for (const TD2mBlock& run : image.Runs) {
            Put(run.X);
            Put(run.Y);
            Put(run.Length);
            Put(image.Pixels(run));
        }
        Put(image.OffsetX);
        Put(image.OffsetY);
    }

    void Plan(const TD2mPlan& plan)
    {
        Put(plan.Width);
        Put(plan.Height);
        Put(plan.Aux1);
        Put(plan.PixelHeight);
        Put(plan.Aux2);
        Put(plan.Aux3);
        Count16(plan.SideItems.size());
        for (const TD2mSideItem& item : plan.SideItems) Put(item.Data);
        Count16(plan.PanelImages.size());
        for (const TD2mPanelImage& image : plan.PanelImages) PanelImage(image);
        // Checked after the images are written; the throw discards the whole output anyway.
        if (plan.Cells.size() != size_t{plan.Width} * plan.Height) throw Error("block cells do not match its size");
        for (const TD2mCell& cell : plan.Cells) {
            Put(cell.PanelId);
            Put(cell.Aux);
        }
    }

    std::vector<uint8_t> bytes;

private:
    // Array members such as item.Data resolve here, because the integral overload is constrained.
    // WriteD2m, outside the class, wraps its arrays in spans because this overload is private.
    template <size_t N>
    void Put(const std::array<uint8_t, N>& data)
    {
        Put(std::span<const uint8_t>(data));
    }
};

}  // namespace

std::vector<uint8_t> WriteD2m(const TD2m& map)
{
    D2mOut out;
    out.Put(map.Aux1);
    out.Put(map.Width);
    out.Put(map.Height);
    out.Put(std::span<const uint8_t>(map.Aux2));
    out.Count16(map.PanelImages.size());
    for (const TD2mPanelImage& image : map.PanelImages) out.PanelImage(image);

    // With either block count at 0, Plans is not written at all, whatever it holds.
    if (map.BlocksX > 0 && map.BlocksY > 0) {
        if (map.Plans.size() != static_cast<size_t>(map.BlocksX) * static_cast<size_t>(map.BlocksY))
            throw Error("block grid does not match BlocksX x BlocksY");
        for (const TD2mPlan& plan : map.Plans) out.Plan(plan);
        // A second pass: all Aux4 blocks follow all plan records, in the same plan order.
        for (const TD2mPlan& plan : map.Plans) out.Put(std::span<const uint8_t>(plan.Aux4));
    }
    return std::move(out.bytes);
}

}  // namespace pellomir
