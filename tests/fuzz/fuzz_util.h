#pragma once
// Shared by the harnesses: quiet logging (a fuzzer makes millions of bad inputs, each worth
// one line) and a scratch file for readers that take a path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zb::fuzz {

// Sends every log line to nowhere; call once from LLVMFuzzerInitialize or the first input.
void QuietLog();

// A file of its own for this process (removed at exit), rewritten with each input.
const std::filesystem::path& ScratchFile(const char* extension);
void WriteScratch(const std::filesystem::path& file, const uint8_t* data, size_t size);

}  // namespace zb::fuzz
