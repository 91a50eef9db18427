// Any bytes read as the game's program: the header check never reads outside them, and where it finds the
// characteristics field, the field and the COFF header around it lie inside the bytes, behind "PE\0\0" and
// the i386 machine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/GameExe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::size_t> at = qw::GameExe::CharacteristicsOf(bytes);
    if (!at) {
        return 0;
    }
    const std::size_t pe = *at - qw::GameExe::CharacteristicsAt;
    if (pe < qw::GameExe::HeaderBytes || pe + qw::GameExe::CoffEnd > size || bytes.substr(0, 2) != "MZ" ||
        bytes.substr(pe, 4) != std::string_view("PE\0\0", 4) ||
        (data[pe + 4] | data[pe + 5] << 8) != qw::GameExe::MachineI386) {
        std::abort();
    }
    return 0;
}
