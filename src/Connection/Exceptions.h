#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"

#include <QString>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Communication errors of the device link. Each keeps the facts it is about and builds its text
// once, at construction, so what() stays valid as long as the error lives.

// What the communication errors below have in common: the entry, the value written when there
// was one, and the text, its prefix naming the error.
class CommunicationErrorDetails {
public:
    CommunicationErrorDetails(const char* prefix, const Descriptor& descriptor,
                              const DeviceValue& value);
    const Descriptor& descriptor() const { return m_descriptor; }
    const DeviceValue& value() const { return m_value; }
    const char* text() const noexcept { return m_text.c_str(); }

private:
    Descriptor m_descriptor;
    DeviceValue m_value;
    std::string m_text;
};

// The request could not be sent (or there was no open link).
class RequestWasNotReceived : public std::exception {
public:
    explicit RequestWasNotReceived(const Descriptor& descriptor, const DeviceValue& value = {});
    const Descriptor& descriptor() const { return m_details.descriptor(); }
    const DeviceValue& value() const { return m_details.value(); }
    const char* what() const noexcept override { return m_details.text(); }

private:
    CommunicationErrorDetails m_details;
};

// No answer, an abort, or an answer of the wrong kind. An abort's code and meaning follow the
// entry in the text.
class DeviceDidNotResponded : public std::exception {
public:
    explicit DeviceDidNotResponded(const Descriptor& descriptor, const DeviceValue& value = {},
                                   std::optional<std::uint32_t> abortCode = {});
    // The same, with what the interface reported of the bus meanwhile.
    DeviceDidNotResponded(const DeviceDidNotResponded& error, const QString& busTrouble);
    const Descriptor& descriptor() const { return m_details.descriptor(); }
    const DeviceValue& value() const { return m_details.value(); }
    // The device's SDO abort code, when an abort was its answer.
    std::optional<std::uint32_t> abortCode() const { return m_abortCode; }
    const char* what() const noexcept override {
        return m_text.empty() ? m_details.text() : m_text.c_str();
    }

private:
    CommunicationErrorDetails m_details;
    std::optional<std::uint32_t> m_abortCode;
    std::string m_text; // with the abort; empty without one
};

// The entry's data type is one the link does not transfer.
class UnknownType : public std::exception {
public:
    explicit UnknownType(const Descriptor& descriptor, const DeviceValue& value = {});
    const Descriptor& descriptor() const { return m_details.descriptor(); }
    const DeviceValue& value() const { return m_details.value(); }
    const char* what() const noexcept override { return m_details.text(); }

private:
    CommunicationErrorDetails m_details;
};

// An SDO abort code made readable; the link logs it, it is never thrown.
class SDOAbortedError : public std::exception {
public:
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 31> CODES{{
        {0x05030000, "SDO toggle bit error"},
        {0x05040000, "Timeout of transfer communication detected"},
        {0x05040001, "Unknown SDO command specified"},
        {0x05040002, "Invalid block size"},
        {0x05040003, "Invalid sequence number"},
        {0x05040004, "CRC error"},
        {0x05040005, "Out of memory"},
        {0x06010000, "Unsupported access to an object"},
        {0x06010001, "Attempt to read a write only object"},
        {0x06010002, "Attempt to write a read only object"},
        {0x06020000, "Object does not exist"},
        {0x06040041, "Object cannot be mapped to the PDO"},
        {0x06040042, "PDO length exceeded"},
        {0x06040043, "General parameter incompatibility reason"},
        {0x06040047, "General internal incompatibility in the device"},
        {0x06060000, "Access failed due to a hardware error"},
        {0x06070010, "Data type and length code do not match"},
        {0x06070012, "Data type does not match, length of service parameter too high"},
        {0x06070013, "Data type does not match, length of service parameter too low"},
        {0x06090011, "Subindex does not exist"},
        {0x06090030, "Value range of parameter exceeded"},
        {0x06090031, "Value of parameter written too high"},
        {0x06090032, "Value of parameter written too low"},
        {0x06090036, "Maximum value is less than minimum value"},
        {0x060A0023, "Resource not available"},
        {0x08000000, "General error"},
        {0x08000020, "Data cannot be transferred or stored to the application"},
        {0x08000021,
         "Data can not be transferred or stored to the application because of local control"},
        {0x08000022, "Data can not be transferred or stored to the application because of the "
                     "present device state"},
        {0x08000023,
         "Object dictionary dynamic generation fails or no object dictionary is present"},
        {0x08000024, "No data available"},
    }};

    explicit SDOAbortedError(std::uint32_t code);
    std::uint32_t code() const { return m_code; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::uint32_t m_code;
    std::string m_text;
};

// A value the entry's data type cannot take (wrong kind, or outside the type's range). Raised
// before anything is sent; not a communication error, the link stays usable.
class ValueEncodingError : public std::exception {
public:
    // Without the entry: raised by the pure encoder, which knows only the data type.
    ValueEncodingError(const DeviceValue& value, int datatype, const QString& reason);
    ValueEncodingError(const Descriptor& descriptor, const DeviceValue& value,
                       const QString& reason);
    const Descriptor& descriptor() const { return m_descriptor; }
    const DeviceValue& value() const { return m_value; }
    int datatype() const { return m_datatype; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    Descriptor m_descriptor;
    DeviceValue m_value;
    int m_datatype;
    QString m_reason;
    std::string m_text;
};

// An answer that cannot be taken apart: too short for what its first byte announces, or data
// that do not fit the entry's data type. Not a communication error.
class ValueDecodingError : public std::exception {
public:
    // Without the entry: raised by the pure answer and value decoders.
    explicit ValueDecodingError(const QString& reason);
    ValueDecodingError(const Descriptor& descriptor, const QString& reason);
    const Descriptor& descriptor() const { return m_descriptor; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    Descriptor m_descriptor;
    QString m_reason;
    std::string m_text;
};

// An upload the client gave up on while the device still took part in it, ended at the device
// with the abort code sent, or the code that could not be sent (`sent` false: the frame was
// not written, or the adapter refused it). Only logged, beside the communication error the
// caller gets.
class TransferAbortedError : public std::exception {
public:
    TransferAbortedError(const Descriptor& descriptor, std::uint32_t code, const QString& reason,
                         bool sent = true);
    const Descriptor& descriptor() const { return m_descriptor; }
    std::uint32_t code() const { return m_code; }
    const QString& reason() const { return m_reason; }
    bool sent() const { return m_sent; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    Descriptor m_descriptor;
    std::uint32_t m_code;
    QString m_reason;
    bool m_sent;
    std::string m_text;
};
