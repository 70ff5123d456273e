// Reads the input as a Firefox backup file as it is: a damaged or hostile
// mozLz40 container (the dictionary gives the fuzzer its magic), or JSON.
#include <string>

#include "exchange/FirefoxBackupReader.h"
#include "fuzz/FuzzOutcome.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::outcome([&] { return exchange::FirefoxBackupReader().readBytes(bytes, "b.jsonlz4"); });
    return 0;
}
