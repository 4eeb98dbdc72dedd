// Fuzz target for the .lnk reader: any input either fails cleanly or reads into values
// that write back and read again to the same values.

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFile.h"
#include "platform/lnk/PropertyStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    for (bool strict : {false, true}) {
        lnk::TReadOptions options;
        options.Strict = strict;
        const lnk::TReadResult first = lnk::Read({data, size}, options);
        if (!first.Ok()) {
            if (first.Error.empty())
                std::abort();  // a failure must say what is wrong
            continue;
        }
        for (const lnk::TExtraBlock &block : first.Value->ExtraBlocks) {
            if (const auto *store = std::get_if<lnk::TPropertyStoreBlock>(&block))
                (void)lnk::ParsePropertyStore(store->Data);
        }
        const auto written = lnk::Write(*first.Value);
        if (written.empty())
            std::abort();  // whatever was read fits its fields again
        const lnk::TReadResult second = lnk::Read(written, options);
        if (!second.Ok()) {
            std::fprintf(stderr, "re-read failed: %s\n", second.Error.c_str());
            std::abort();
        }
        lnk::TShellLinkFile expected = *first.Value;
        expected.LinkFlags = lnk::NormalizedLinkFlags(expected);
        if (!(*second.Value == expected)) {
            std::fprintf(stderr, "round trip changed the values\n");
            std::abort();
        }
    }
    return 0;
}
