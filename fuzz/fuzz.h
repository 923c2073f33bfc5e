// What every fuzz target shares: a scratch home folder of its own, the kernel library
// started in it, support files copied from the data kit's home, and the fuzz input written
// as the file a loader reads.
#ifndef FUZZ_FUZZ_H
#define FUZZ_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The scratch home folder ($SORVIK_HOME of the process), made before any static
// initialiser can read the home folder and removed when the process ends normally.
const char* home();

// Starts the kernel library in the scratch home, without a log file: a fuzzer calls the
// loaders millions of times and their messages are not what it is looking for.
void beginKernel();

// Copies a file or folder (relative to the home) from the data kit's home named by
// $SORVIK_FUZZ_SEEDHOME into the scratch home; false when there is none to copy.
bool copySeed(const std::string& rel);

// Writes the input as the file rel below the scratch home (folders made as needed).
void put(const std::string& rel, const uint8_t* data, size_t size);

// Makes the library folder the home folder, then each of the sub-folders in turn.
void enter(const char* folder = nullptr, const char* sub = nullptr);

// The input as text, terminated.
std::string text(const uint8_t* data, size_t size);

// The folder named by $SORVIK_FUZZ_WRITE_SEED, or null: a target that makes its own seeds
// (files the data kit's home does not hold) writes them there and ends.
const char* seedFolder();
// Moves the file rel of the scratch home into the seed folder as name; ends the process
// with a failure when it cannot.
void keepSeed(const std::string& rel, const std::string& name);

} // namespace fuzz

#endif
