// Arithmetic on serial numbers and level limits, kept free of overflow.
#pragma once

#include <cstdint>

namespace qelundo::detail {

/// Returns the serial number after `inNumber`: one more, wrapping from the
/// largest to the smallest 32-bit value (two's complement) instead of
/// overflowing.
constexpr std::int32_t NextSerialNumber(std::int32_t inNumber) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(inNumber) + 1u);
}

/// Returns how many actions a post of an undoable action keeps under the
/// level limit `inMaxLevels`: one less than the limit, and none for every
/// limit of 1 or less (the lowest limit included).
constexpr std::int32_t KeptAfterPost(std::int32_t inMaxLevels) noexcept
{
    return inMaxLevels <= 1 ? 0 : inMaxLevels - 1;
}

} // namespace qelundo::detail
