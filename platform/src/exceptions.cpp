// exceptions.cpp - messages of the platform's error classes.
#include "zu/exceptions.h"

#include "zu/text.h"

namespace zu {

// Anchors the vtable of the hierarchy in this file.
Exception::~Exception() = default;

// The index is signed, so a negative one is reported as it was passed: -1 ends the message with
// "(-1)".
EListError::EListError(std::int64_t index)
    : Exception("List index out of bounds (" + IntToStr(index) + ")") {}

// The code goes into both the text and `FErrorCode`, so a handler need not parse the message.
EInOutError::EInOutError(int code)
    : Exception("I/O error " + IntToStr(code)), FErrorCode(code) {}

// `message` is used unchanged; the code is not added to it and is kept only in `FErrorCode`.
EInOutError::EInOutError(int code, const std::string& message)
    : Exception(message), FErrorCode(code) {}

// Each view is copied into a `std::string` because `+` does not join a string with a view.
EVariantTypeCastError::EVariantTypeCastError(std::string_view source_kind,
                                             std::string_view target_kind)
    : Exception("Could not convert variant of type (" +
                std::string(source_kind) + ") into type (" +
                std::string(target_kind) + ")") {}

// Source comes first, then target; both are views, so swapped arguments still compile and only the
// message shows it.
EVariantOverflowError::EVariantOverflowError(std::string_view source_kind,
                                             std::string_view target_kind)
    : Exception("Overflow while converting variant of type (" +
                std::string(source_kind) + ") into type (" +
                std::string(target_kind) + ")") {}

}  // namespace zu
