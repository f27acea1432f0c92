#pragma once

#include <cstdint>

// Values of the CANopen SDO command byte (the first data byte of every SDO frame): command
// specifiers already placed in bits 7..5, and the flags and masks of the lower bits. Request and
// answer specifiers share values; the frame's direction decides the meaning.
namespace Constants {

// Client command specifiers.
inline constexpr std::uint8_t REQUEST_SEGMENT_DOWNLOAD = 0x00;
inline constexpr std::uint8_t REQUEST_DOWNLOAD = 0x20;
inline constexpr std::uint8_t REQUEST_UPLOAD = 0x40;
inline constexpr std::uint8_t REQUEST_SEGMENT_UPLOAD = 0x60;
inline constexpr std::uint8_t REQUEST_ABORTED = 0x80;
inline constexpr std::uint8_t REQUEST_BLOCK_UPLOAD = 0xA0;
inline constexpr std::uint8_t REQUEST_BLOCK_DOWNLOAD = 0xC0;

// Server command specifiers.
inline constexpr std::uint8_t RESPONSE_SEGMENT_UPLOAD = 0x00;
inline constexpr std::uint8_t RESPONSE_SEGMENT_DOWNLOAD = 0x20;
inline constexpr std::uint8_t RESPONSE_UPLOAD = 0x40;
inline constexpr std::uint8_t RESPONSE_DOWNLOAD = 0x60;
inline constexpr std::uint8_t RESPONSE_ABORTED = 0x80;
inline constexpr std::uint8_t RESPONSE_BLOCK_DOWNLOAD = 0xA0;
inline constexpr std::uint8_t RESPONSE_BLOCK_UPLOAD = 0xC0;

// Flags and masks.
inline constexpr std::uint8_t EXPEDITED = 0x02;
inline constexpr std::uint8_t SIZE_SPECIFIED = 0x01;
inline constexpr std::uint8_t TOGGLE_BIT = 0x10;
inline constexpr std::uint8_t CCS_MASK = 0xE0; // also masks server answers
inline constexpr std::uint8_t E_MASK = 0x02;
inline constexpr std::uint8_t S_MASK = 0x01;

} // namespace Constants
