// Arbitrary bytes as an NPC table: every line split into fields, every picker item built and
// every id looked up, with no game folder so each archive request fails in the orderly way.
#include <cstddef>
#include <cstdint>

#include "platform/Error.h"
#include "scenario/NpcDefs.h"
#include "scenario/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pellomir;
    Scenario scenario("", ReadTextLines({data, size}));
    const StringList& table = scenario.NpcDefs();
    for (int32_t line = 0; line < table.Count(); ++line) {
        const StringList fields = SplitNpcFields(table.ValueFromIndex(line));
        for (int32_t i = 0; i < fields.Count(); ++i) (void)fields.Strings(i);
        try {
            const NpcPickerItem item = scenario.NpcItem(line);
            if (item.image) __builtin_trap();  // there is no catalogue to borrow from
        } catch (const Error&) {
        }
        try {
            (void)scenario.GetCharaImage(16, line);
        } catch (const Error&) {
        }
    }
    return 0;
}
