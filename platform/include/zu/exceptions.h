// exceptions.h - the error classes that the library and its platform layer
// raise.
#ifndef UZUJSON_ZU_EXCEPTIONS_H_
#define UZUJSON_ZU_EXCEPTIONS_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zu {

/// Root of every error that the library and its platform layer raise.
///
/// Each subclass carries a fixed message text and names itself through
/// `ClassName`, which is what the console's error handler prints.
class Exception : public std::runtime_error {
 public:
  /// Makes an error with the message given; `what()` returns it.
  using std::runtime_error::runtime_error;
  ~Exception() override;
  /// Names the error the way the console handler prints it ("EListError").
  [[nodiscard]] virtual const char* ClassName() const noexcept {
    return "Exception";
  }
};

/// A read past the end of a child list: "List index out of bounds (%d)".
class EListError final : public Exception {
 public:
  /// Makes the error for a read at `index`, which the message shows.
  explicit EListError(std::int64_t index);
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EListError";
  }
};

/// A node of another class than the operation requires:
/// "Invalid class typecast".
class EInvalidCast final : public Exception {
 public:
  /// Makes the error; its message never varies.
  EInvalidCast() : Exception("Invalid class typecast") {}
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EInvalidCast";
  }
};

/// A failed console write or read: "I/O error %d" with the system's code;
/// a failed file write (`TzuJSON::ToFile`) says which file and why.
class EInOutError final : public Exception {
 public:
  /// Makes the error for the system error code `code` (an `errno` value).
  explicit EInOutError(int code);
  /// Makes the error for `code` with the message given, which names the file
  /// and the system's reason ("cannot write /etc/app.json: Permission
  /// denied").
  EInOutError(int code, const std::string& message);
  /// Returns the system error code of the failed operation.
  [[nodiscard]] int ErrorCode() const noexcept { return FErrorCode; }
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EInOutError";
  }

 private:
  int FErrorCode;
};

/// A text that does not convert to the number it should hold.
class EConvertError final : public Exception {
 public:
  /// Makes the error with the message given, which names the text.
  using Exception::Exception;
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EConvertError";
  }
};

/// A Variant that cannot be converted to the kind asked for:
/// "Could not convert variant of type (%s) into type (%s)".
class EVariantTypeCastError final : public Exception {
 public:
  /// Makes the error for a conversion from the kind named `source_kind`
  /// into the kind named `target_kind` ("Null", "Double").
  EVariantTypeCastError(std::string_view source_kind,
                        std::string_view target_kind);
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EVariantTypeCastError";
  }
};

/// A Variant whose value lies outside the target's range:
/// "Overflow while converting variant of type (%s) into type (%s)".
class EVariantOverflowError final : public Exception {
 public:
  /// Makes the error for a conversion from the kind named `source_kind`
  /// into the kind named `target_kind` ("Double", "Integer").
  EVariantOverflowError(std::string_view source_kind,
                        std::string_view target_kind);
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EVariantOverflowError";
  }
};

/// An invalid floating-point operation: "Invalid floating point operation".
class EInvalidOp final : public Exception {
 public:
  /// Makes the error; its message never varies.
  EInvalidOp() : Exception("Invalid floating point operation") {}
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EInvalidOp";
  }
};

/// A floating-point value too large for its target: "Floating point overflow".
class EOverflow final : public Exception {
 public:
  /// Makes the error; its message never varies.
  EOverflow() : Exception("Floating point overflow") {}
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EOverflow";
  }
};

/// A typed read (`GetInt64`, `GetString`, ... of uZuJSON/nodes.h) that found
/// its member or entry but could not give it as asked: a value of another
/// kind ("member \"port\" is jsString, not jsNumber"), or a number the type
/// asked for cannot hold exactly ("member \"port\" holds 2.5, not a 64-bit
/// integer"). A missing member is no error: those reads give the default.
class EJSONAccessError final : public Exception {
 public:
  /// Makes the error with the message given.
  using Exception::Exception;
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EJSONAccessError";
  }
};

/// A JSON Pointer (RFC 6901) that is not well-formed: not empty and not
/// starting with "/", or a "~" not followed by "0" or "1". The message says
/// which and where.
class EJSONPointerError final : public Exception {
 public:
  /// Makes the error with the message given.
  using Exception::Exception;
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EJSONPointerError";
  }
};

/// A tree that standard JSON text cannot express, refused by
/// `TzuJSON::ToText` with `TzuJSONwriteOptions::Standard` before anything is
/// written; the message says what was found (uZuJSON/json.h lists them).
class EJSONWriteError final : public Exception {
 public:
  /// Makes the error with the message given.
  using Exception::Exception;
  [[nodiscard]] const char* ClassName() const noexcept override {
    return "EJSONWriteError";
  }
};

}  // namespace zu

#endif  // UZUJSON_ZU_EXCEPTIONS_H_
