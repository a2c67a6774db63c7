// Sending one file to the server's file port: a 4-byte little-endian length, a 100-byte
// zero-filled name field, the file's bytes in chunks of at most 8000 bytes, then the close.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lumora/core/file_source.h"
#include "lumora/core/message_texts.h"
#include "lumora/core/outbound_stream.h"
#include "lumora/core/transfer_host.h"

namespace lumora {

inline constexpr std::uint16_t kFileTransferPort = 8850;
inline constexpr std::size_t kNameFieldSize = 100;
inline constexpr std::size_t kLongestSentName = kNameFieldSize - 1;
inline constexpr std::size_t kTransferChunk = 8000;
// The length field describes files shorter than this.
inline constexpr std::uint64_t kLargestSendableFile = 0xFFFFFFFFull;

// How long the transfer waits, after the last byte, for the server to close or reset the
// connection. A server that took the file closes within milliseconds; the bound also covers
// the drain of the socket buffers (a few megabytes) over a slow network, and holds the full
// progress bar of a server that never closes for only a few seconds.
inline constexpr std::chrono::milliseconds kServerCloseWait{5000};

// `name` cut to at most 99 bytes without splitting a UTF-8 character.
std::string_view cutFileName(std::string_view name);

// The name field: the cut name followed by zero bytes up to 100.
std::array<std::uint8_t, kNameFieldSize> makeNameField(std::string_view name);

// One transfer, as the send button runs it. `commandLineText` gives the server address
// ("127.0.0.1" when empty); `port` is the file port (8850 for the program). After the last
// byte the server has `closeWait` to answer: a reset (the server refused the file) is the data
// step's failure; a close, or no answer at all, is a transfer that went through.
void SendFile(std::string_view commandLineText, TransferHost& host, OutboundNetwork& network,
              FileSource& files, std::uint16_t port = kFileTransferPort,
              std::chrono::milliseconds closeWait = kServerCloseWait);

}  // namespace lumora
