// The streaming loop of brx1-decode: a log read in chunks, every frame written as soon as its line
// ends, so memory stays flat however large the log is. The frames are exactly those the window
// finds in the same text.
#pragma once

#include <string>

#include "present/record_format.h"

namespace brx1 {

// Decodes everything readable from inputFd and writes the writer's header and records to
// outputFd. Returns an error message that names the input or the output by the names given, empty
// when all went well.
std::string DecodeStream(int inputFd, const std::string& inputName, int outputFd,
                         const std::string& outputName, const RecordWriter& writer);

}  // namespace brx1
