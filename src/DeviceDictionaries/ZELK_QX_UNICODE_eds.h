/*
 * Holds the transmitter's dictionary as constant arrays: one EdsEntry array per object, each entry
 * pairing the device's name with the index, sub-index and data type that edsEntry builds into a
 * Descriptor. The objects array names each object, marks it single or record, and points a span at
 * its entry array. eds wraps that array in an EdsTable, whose look-ups walk these spans. All of it
 * is inline constexpr with static storage, so one definition serves every translation unit, the
 * spans never dangle, and look-ups with constant names can run at compile time. In every record
 * here the array position equals the sub-index, counting from 0, and all entries share the
 * record's index.
 */
#pragma once

// The transmitter's object dictionary as built-in constant data, in the order of its data sheet
// (the factory-reset walk follows this order, not index order). Names are spelled exactly as the
// device names them, misspellings included.

#include "DeviceDictionaries/EdsTable.h"

#include <cstdint>

namespace edsData {

// A single-entry object: one entry at sub-index 0, named exactly like its object, so
// descriptor("Device Type") returns it through entries.front().
inline constexpr EdsEntry DeviceType[] = {
    {"Device Type", edsEntry(0x1000, 0, DataType::uint32)},
};
// Read through the one-argument descriptor look-up; asking for it with an entry name stops the
// program, because its object is not a record.
inline constexpr EdsEntry ErrorRegister[] = {
    {"Error Register", edsEntry(0x1001, 0, DataType::uint8)},
};
// A record: entries[i] holds sub-index i, so "UID" at position 4 is sub-index 4. Like every record
// here, it opens with a uint8 "Number of Entries" at sub-index 0, which is never passed to
// withDefault.
inline constexpr EdsEntry Identity[] = {
    {"Number of Entries", edsEntry(0x1018, 0, DataType::uint8)},
    {"Vendor ID", edsEntry(0x1018, 1, DataType::uint32)},
    {"Product Code", edsEntry(0x1018, 2, DataType::uint32)},
    {"Revision Number", edsEntry(0x1018, 3, DataType::uint32)},
    {"UID", edsEntry(0x1018, 4, DataType::uint32)},
};
// Only sub-indices 0 and 1 are listed; a look-up by any other entry name fails rather than
// reaching a further sub-index.
inline constexpr EdsEntry PreDefinedErrorField[] = {
    {"Number of Errors", edsEntry(0x1003, 0, DataType::uint8)},
    {"Standard Error Field", edsEntry(0x1003, 1, DataType::uint32)},
};
// The one entry typed DataType::string; its code comes through dataTypeCode like the other
// enum-typed entries.
inline constexpr EdsEntry ManufacturerDeviceName[] = {
    {"Manufacturer Device Name", edsEntry(0x1008, 0, DataType::string)},
};
// The object is registered in objects as "Store parameters" with a lowercase p, unlike this
// array's identifier: eds.descriptor("Store parameters", "Save All Parameters") finds sub-index 1,
// while "Store Parameters" stops the program.
inline constexpr EdsEntry StoreParameters[] = {
    {"Number of Entries", edsEntry(0x1010, 0, DataType::uint8)},
    {"Save All Parameters", edsEntry(0x1010, 1, DataType::uint32)},
    {"Save Communication Parameters", edsEntry(0x1010, 2, DataType::uint32)},
    {"Save Application Parameters", edsEntry(0x1010, 3, DataType::uint32)},
    {"Save Manufacturer Parameters 1", edsEntry(0x1010, 4, DataType::uint32)},
    {"Save Manufacturer Parameters 2", edsEntry(0x1010, 5, DataType::uint32)},
    {"Save Manufacturer Parameters 3", edsEntry(0x1010, 6, DataType::uint32)},
    {"Save Manufacturer Parameters 4", edsEntry(0x1010, 7, DataType::uint32)},
};
// Eight entries, sub-indices 0 to 7, as in the store record. Entry names are looked up only within
// their record, so they need not be unique across the table.
inline constexpr EdsEntry RestoreDefaultParameters[] = {
    {"Number of Entries", edsEntry(0x1011, 0, DataType::uint8)},
    {"Restore All Default Parameters", edsEntry(0x1011, 1, DataType::uint32)},
    {"Restore Communication Default Parameters", edsEntry(0x1011, 2, DataType::uint32)},
    {"Restore Application Default Parameters", edsEntry(0x1011, 3, DataType::uint32)},
    {"Restore Manufacturer Defined Default Parameters 1", edsEntry(0x1011, 4, DataType::uint32)},
    {"Restore Manufacturer Defined Default Parameters 2", edsEntry(0x1011, 5, DataType::uint32)},
    {"Restore Manufacturer Defined Default Parameters 3", edsEntry(0x1011, 6, DataType::uint32)},
    {"Restore Manufacturer Defined Default Parameters 4", edsEntry(0x1011, 7, DataType::uint32)},
};
// Both object and entry are spelled "TIME COB ID" in capitals, and the look-up compares case
// exactly.
inline constexpr EdsEntry TIMECOBID[] = {
    {"TIME COB ID", edsEntry(0x1012, 0, DataType::uint32)},
};
inline constexpr EdsEntry EmergencyCOBID[] = {
    {"Emergency COB ID", edsEntry(0x1014, 0, DataType::uint32)},
};
inline constexpr EdsEntry ProducerHeartbeatTime[] = {
    {"Producer Heartbeat Time", edsEntry(0x1017, 0, DataType::uint16)},
};
// The data type goes in as the plain integer 15, through the int overload of edsEntry, which keeps
// the code as given instead of converting a DataType member.
inline constexpr EdsEntry StoreEDS[] = {
    {"Store EDS", edsEntry(0x1021, 0, 15 /* DOMAIN */)},
};
inline constexpr EdsEntry StorageFormat[] = {
    {"Storage Format", edsEntry(0x1022, 0, DataType::uint16)},
};
// Three entries, sub-indices 0 to 2. Neither COB ID entry is passed to withDefault.
inline constexpr EdsEntry ServerSDOParameter[] = {
    {"Number of Entries", edsEntry(0x1200, 0, DataType::uint8)},
    {"COB ID Client to Server (Receive SDO)", edsEntry(0x1200, 1, DataType::uint32)},
    {"COB ID Server to Client (Transmit SDO)", edsEntry(0x1200, 2, DataType::uint32)},
};
// The two value entries are signed int32; sub-index 0 stays uint8.
inline constexpr EdsEntry ReadAnalogueInput32Bit[] = {
    {"Number of Entries", edsEntry(0x6402, 0, DataType::uint8)},
    {"Read Analogue Input 32 Bit 1", edsEntry(0x6402, 1, DataType::int32)},
    {"Read Analogue Input 32 Bit 2", edsEntry(0x6402, 2, DataType::int32)},
};
// Nine real32 inputs at sub-indices 1 to 9, so the array holds ten entries and entries[9] is "Read
// Analogue Input Float 9".
inline constexpr EdsEntry ReadAnalogueInputFloat[] = {
    {"Number of Entries", edsEntry(0x6403, 0, DataType::uint8)},
    {"Read Analogue Input Float 1", edsEntry(0x6403, 1, DataType::real32)},
    {"Read Analogue Input Float 2", edsEntry(0x6403, 2, DataType::real32)},
    {"Read Analogue Input Float 3", edsEntry(0x6403, 3, DataType::real32)},
    {"Read Analogue Input Float 4", edsEntry(0x6403, 4, DataType::real32)},
    {"Read Analogue Input Float 5", edsEntry(0x6403, 5, DataType::real32)},
    {"Read Analogue Input Float 6", edsEntry(0x6403, 6, DataType::real32)},
    {"Read Analogue Input Float 7", edsEntry(0x6403, 7, DataType::real32)},
    {"Read Analogue Input Float 8", edsEntry(0x6403, 8, DataType::real32)},
    {"Read Analogue Input Float 9", edsEntry(0x6403, 9, DataType::real32)},
};
// "CPU ID1" is the only uint64 entry in the table; the other values here are uint32.
inline constexpr EdsEntry Identification[] = {
    {"Number of Entries", edsEntry(0x2000, 0, DataType::uint8)},
    {"Controller ID", edsEntry(0x2000, 1, DataType::uint32)},
    {"SW Ver", edsEntry(0x2000, 2, DataType::uint32)},
    {"SW Build", edsEntry(0x2000, 3, DataType::uint32)},
    {"CPU ID1", edsEntry(0x2000, 4, DataType::uint64)},
    {"CPU ID2", edsEntry(0x2000, 5, DataType::uint32)},
    {"EDS Version", edsEntry(0x2000, 6, DataType::uint32)},
};
// Fourteen entries, sub-indices 0 to 13, with mixed widths. "Restart count" is the only one here
// passed to withDefault, given as std::int64_t{0}.
inline constexpr EdsEntry GeneralStatus[] = {
    {"Number of Entries", edsEntry(0x2001, 0, DataType::uint8)},
    {"Restart reason", edsEntry(0x2001, 1, DataType::uint16)},
    {"Restart count", edsEntry(0x2001, 2, DataType::uint16).withDefault(std::int64_t{0})},
    {"Time from start s", edsEntry(0x2001, 3, DataType::uint8)},
    {"Time from start m", edsEntry(0x2001, 4, DataType::uint8)},
    {"Time from start H", edsEntry(0x2001, 5, DataType::uint8)},
    {"Time from start D", edsEntry(0x2001, 6, DataType::uint16)},
    {"Time WO power s", edsEntry(0x2001, 7, DataType::uint16)},
    {"Voltage detect", edsEntry(0x2001, 8, DataType::uint16)},
    {"Memory status", edsEntry(0x2001, 9, DataType::uint32)},
    {"Reboot", edsEntry(0x2001, 10, DataType::uint32)},
    {"Flash page version", edsEntry(0x2001, 11, DataType::int32)},
    {"Settings saved", edsEntry(0x2001, 12, DataType::uint16)},
    {"Free Page Vol", edsEntry(0x2001, 13, DataType::uint16)},
};
// Eleven entries: sub-index 0 and ten uint8 values at 1 to 10. None is passed to withDefault.
inline constexpr EdsEntry IgnoreIndicationEMCYErrorCodes[] = {
    {"Number of Entries", edsEntry(0x2002, 0, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 1", edsEntry(0x2002, 1, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 2", edsEntry(0x2002, 2, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 3", edsEntry(0x2002, 3, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 4", edsEntry(0x2002, 4, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 5", edsEntry(0x2002, 5, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 6", edsEntry(0x2002, 6, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 7", edsEntry(0x2002, 7, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 8", edsEntry(0x2002, 8, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 9", edsEntry(0x2002, 9, DataType::uint8)},
    {"Ignore Indication EMCY Error Codes 10", edsEntry(0x2002, 10, DataType::uint8)},
};
// Every entry after sub-index 0 is passed to withDefault with a std::int64_t that fits its
// declared type. For example, 245 is within uint8's 255, and 9600 is within uint32.
inline constexpr EdsEntry RSCommParams1[] = {
    {"Number of Entries", edsEntry(0x2011, 0, DataType::uint8)},
    {"Protocol", edsEntry(0x2011, 1, DataType::uint8).withDefault(std::int64_t{1})},
    {"Mode", edsEntry(0x2011, 2, DataType::uint8).withDefault(std::int64_t{0})},
    {"Speed", edsEntry(0x2011, 3, DataType::uint32).withDefault(std::int64_t{9600})},
    {"Data bits", edsEntry(0x2011, 4, DataType::uint8).withDefault(std::int64_t{8})},
    {"Parity", edsEntry(0x2011, 5, DataType::uint8).withDefault(std::int64_t{0})},
    {"Stop bits", edsEntry(0x2011, 6, DataType::uint8).withDefault(std::int64_t{1})},
    {"ModBus Answer Delay", edsEntry(0x2011, 7, DataType::uint8).withDefault(std::int64_t{2})},
    {"Device Address", edsEntry(0x2011, 8, DataType::uint8).withDefault(std::int64_t{245})},
};
// The entry name "Speed" also appears in "RS comm params 1". descriptor(object, entry) searches
// only the named record, so each resolves to its own index, 0x2011 or 0x2021. "CAN Clock
// Frequency" at sub-index 8 is the only entry after sub-index 0 here without a withDefault value.
inline constexpr EdsEntry CANCommParams1[] = {
    {"Number of Entries", edsEntry(0x2021, 0, DataType::uint8)},
    {"Enable", edsEntry(0x2021, 1, DataType::uint8).withDefault(std::int64_t{0})},
    {"Speed", edsEntry(0x2021, 2, DataType::uint32).withDefault(std::int64_t{0})},
    {"Filter Enable", edsEntry(0x2021, 3, DataType::uint8).withDefault(std::int64_t{0})},
    {"Synchronization Jump Width",
     edsEntry(0x2021, 4, DataType::uint8).withDefault(std::int64_t{0})},
    {"Time Segment 1", edsEntry(0x2021, 5, DataType::uint8).withDefault(std::int64_t{0})},
    {"Time Segment 2", edsEntry(0x2021, 6, DataType::uint8).withDefault(std::int64_t{0})},
    {"CAN Prescaler", edsEntry(0x2021, 7, DataType::uint16).withDefault(std::int64_t{0})},
    {"CAN Clock Frequency", edsEntry(0x2021, 8, DataType::uint32)},
};
// This and the next two records each have one value entry, at sub-index 1, beside the uint8 at
// sub-index 0. Their indices run 0x202D to 0x202F.
inline constexpr EdsEntry NodeIDOnline[] = {
    {"Number of Entries", edsEntry(0x202D, 0, DataType::uint8)},
    {"NodeID Online 1", edsEntry(0x202D, 1, DataType::uint8)},
};
inline constexpr EdsEntry NodeIDEnable[] = {
    {"Number of Entries", edsEntry(0x202E, 0, DataType::uint8)},
    {"NodeID Enable 1", edsEntry(0x202E, 1, DataType::uint8)},
};
// The object "NodeIDs" and its entry "NodeIDs 1" differ only by the suffix, and each must be given
// exactly.
inline constexpr EdsEntry NodeIDs[] = {
    {"Number of Entries", edsEntry(0x202F, 0, DataType::uint8)},
    {"NodeIDs 1", edsEntry(0x202F, 1, DataType::uint8)},
};
// The records from 0x3215 to 0x3227 follow in rising, consecutive index order. In all of them
// except "Status Registers", every entry after sub-index 0 is passed to withDefault.
inline constexpr EdsEntry SensorClass[] = {
    {"Number of Entries", edsEntry(0x3215, 0, DataType::uint8)},
    {"Sensor Class 1", edsEntry(0x3215, 1, DataType::uint8).withDefault(std::int64_t{0})},
    {"Sensor Class 2", edsEntry(0x3215, 2, DataType::uint8).withDefault(std::int64_t{0})},
};
// Both value entries pass std::int64_t{4}; sub-index 0 gets nothing, as in every record.
inline constexpr EdsEntry LineNumber[] = {
    {"Number of Entries", edsEntry(0x3216, 0, DataType::uint8)},
    {"Line Number 1", edsEntry(0x3216, 1, DataType::uint8).withDefault(std::int64_t{4})},
    {"Line Number 2", edsEntry(0x3216, 2, DataType::uint8).withDefault(std::int64_t{4})},
};
// Both sensor types pass 2. The long names only push the edsEntry call onto its own line, with no
// effect on the data.
inline constexpr EdsEntry ThermoresistanceSensorType[] = {
    {"Number of Entries", edsEntry(0x3217, 0, DataType::uint8)},
    {"Thermoresistance Sensor Type 1",
     edsEntry(0x3217, 1, DataType::uint8).withDefault(std::int64_t{2})},
    {"Thermoresistance Sensor Type 2",
     edsEntry(0x3217, 2, DataType::uint8).withDefault(std::int64_t{2})},
};
// Same layout as the record at 0x3217, one index up, with 6 passed for both sensor types.
inline constexpr EdsEntry ThermocoupleSensorType[] = {
    {"Number of Entries", edsEntry(0x3218, 0, DataType::uint8)},
    {"Thermocouple Sensor Type 1",
     edsEntry(0x3218, 1, DataType::uint8).withDefault(std::int64_t{6})},
    {"Thermocouple Sensor Type 2",
     edsEntry(0x3218, 2, DataType::uint8).withDefault(std::int64_t{6})},
};
// The real32 entries pass double literals to withDefault, while the integer-typed entries pass
// std::int64_t. Odd sub-indices get -50.0 and even ones 200.0.
inline constexpr EdsEntry InMinMax[] = {
    {"Number of Entries", edsEntry(0x3219, 0, DataType::uint8)},
    {"In Min Max 1", edsEntry(0x3219, 1, DataType::real32).withDefault(-50.0)},
    {"In Min Max 2", edsEntry(0x3219, 2, DataType::real32).withDefault(200.0)},
    {"In Min Max 3", edsEntry(0x3219, 3, DataType::real32).withDefault(-50.0)},
    {"In Min Max 4", edsEntry(0x3219, 4, DataType::real32).withDefault(200.0)},
};
// Same layout as "In Min Max", one index up: odd sub-indices get 4000.0 and even ones 20000.0.
inline constexpr EdsEntry OutMinMax[] = {
    {"Number of Entries", edsEntry(0x321A, 0, DataType::uint8)},
    {"Out Min Max 1", edsEntry(0x321A, 1, DataType::real32).withDefault(4000.0)},
    {"Out Min Max 2", edsEntry(0x321A, 2, DataType::real32).withDefault(20000.0)},
    {"Out Min Max 3", edsEntry(0x321A, 3, DataType::real32).withDefault(4000.0)},
    {"Out Min Max 4", edsEntry(0x321A, 4, DataType::real32).withDefault(20000.0)},
};
// The object and its entries keep the spelling "Mesurement", so a look-up spelled "Measurement
// Source" stops the program. The uint16 value 25603, passed for sub-indices 1 and 3, fits under
// 65535.
inline constexpr EdsEntry MesurementSource[] = {
    {"Number of Entries", edsEntry(0x321B, 0, DataType::uint8)},
    {"Mesurement Source 1", edsEntry(0x321B, 1, DataType::uint16).withDefault(std::int64_t{25603})},
    {"Mesurement Source 2", edsEntry(0x321B, 2, DataType::uint16).withDefault(std::int64_t{2})},
    {"Mesurement Source 3", edsEntry(0x321B, 3, DataType::uint16).withDefault(std::int64_t{25603})},
    {"Mesurement Source 4", edsEntry(0x321B, 4, DataType::uint16).withDefault(std::int64_t{3})},
};
// Four real32 entries: 5000.0 is passed for sub-indices 1 and 2, and 2.5 for 3 and 4.
inline constexpr EdsEntry InputCalibrationCoefficients[] = {
    {"Number of Entries", edsEntry(0x321C, 0, DataType::uint8)},
    {"Input Calibration Coefficients 1", edsEntry(0x321C, 1, DataType::real32).withDefault(5000.0)},
    {"Input Calibration Coefficients 2", edsEntry(0x321C, 2, DataType::real32).withDefault(5000.0)},
    {"Input Calibration Coefficients 3", edsEntry(0x321C, 3, DataType::real32).withDefault(2.5)},
    {"Input Calibration Coefficients 4", edsEntry(0x321C, 4, DataType::real32).withDefault(2.5)},
};
// Laid out like "Mesurement Source": uint16 entries at sub-indices 1 to 4, with 25603 passed for 1
// and 3 and 1 for 2 and 4.
inline constexpr EdsEntry ColdTh[] = {
    {"Number of Entries", edsEntry(0x321D, 0, DataType::uint8)},
    {"Cold Th 1", edsEntry(0x321D, 1, DataType::uint16).withDefault(std::int64_t{25603})},
    {"Cold Th 2", edsEntry(0x321D, 2, DataType::uint16).withDefault(std::int64_t{1})},
    {"Cold Th 3", edsEntry(0x321D, 3, DataType::uint16).withDefault(std::int64_t{25603})},
    {"Cold Th 4", edsEntry(0x321D, 4, DataType::uint16).withDefault(std::int64_t{1})},
};
// Two uint8 entries, both passed std::int64_t{0}.
inline constexpr EdsEntry OutputRange[] = {
    {"Number of Entries", edsEntry(0x321E, 0, DataType::uint8)},
    {"Output Range 1", edsEntry(0x321E, 1, DataType::uint8).withDefault(std::int64_t{0})},
    {"Output Range 2", edsEntry(0x321E, 2, DataType::uint8).withDefault(std::int64_t{0})},
};
// Twenty-eight uint32 registers at sub-indices 1 to 28, so the array has 29 entries and
// entries[28] is "Status Registers 28". Unlike the other records from 0x3215 on, none is passed to
// withDefault.
inline constexpr EdsEntry StatusRegisters[] = {
    {"Number of Entries", edsEntry(0x321F, 0, DataType::uint8)},
    {"Status Registers 1", edsEntry(0x321F, 1, DataType::uint32)},
    {"Status Registers 2", edsEntry(0x321F, 2, DataType::uint32)},
    {"Status Registers 3", edsEntry(0x321F, 3, DataType::uint32)},
    {"Status Registers 4", edsEntry(0x321F, 4, DataType::uint32)},
    {"Status Registers 5", edsEntry(0x321F, 5, DataType::uint32)},
    {"Status Registers 6", edsEntry(0x321F, 6, DataType::uint32)},
    {"Status Registers 7", edsEntry(0x321F, 7, DataType::uint32)},
    {"Status Registers 8", edsEntry(0x321F, 8, DataType::uint32)},
    {"Status Registers 9", edsEntry(0x321F, 9, DataType::uint32)},
    {"Status Registers 10", edsEntry(0x321F, 10, DataType::uint32)},
    {"Status Registers 11", edsEntry(0x321F, 11, DataType::uint32)},
    {"Status Registers 12", edsEntry(0x321F, 12, DataType::uint32)},
    {"Status Registers 13", edsEntry(0x321F, 13, DataType::uint32)},
    {"Status Registers 14", edsEntry(0x321F, 14, DataType::uint32)},
    {"Status Registers 15", edsEntry(0x321F, 15, DataType::uint32)},
    {"Status Registers 16", edsEntry(0x321F, 16, DataType::uint32)},
    {"Status Registers 17", edsEntry(0x321F, 17, DataType::uint32)},
    {"Status Registers 18", edsEntry(0x321F, 18, DataType::uint32)},
    {"Status Registers 19", edsEntry(0x321F, 19, DataType::uint32)},
    {"Status Registers 20", edsEntry(0x321F, 20, DataType::uint32)},
    {"Status Registers 21", edsEntry(0x321F, 21, DataType::uint32)},
    {"Status Registers 22", edsEntry(0x321F, 22, DataType::uint32)},
    {"Status Registers 23", edsEntry(0x321F, 23, DataType::uint32)},
    {"Status Registers 24", edsEntry(0x321F, 24, DataType::uint32)},
    {"Status Registers 25", edsEntry(0x321F, 25, DataType::uint32)},
    {"Status Registers 26", edsEntry(0x321F, 26, DataType::uint32)},
    {"Status Registers 27", edsEntry(0x321F, 27, DataType::uint32)},
    {"Status Registers 28", edsEntry(0x321F, 28, DataType::uint32)},
};
inline constexpr EdsEntry OutputCalibrationCoefficients[] = {
    {"Number of Entries", edsEntry(0x3220, 0, DataType::uint8)},
    {"Output Calibration Coefficients 1", edsEntry(0x3220, 1, DataType::real32).withDefault(1.0)},
    {"Output Calibration Coefficients 2", edsEntry(0x3220, 2, DataType::real32).withDefault(1.0)},
    {"Output Calibration Coefficients 3", edsEntry(0x3220, 3, DataType::real32).withDefault(0.0)},
    {"Output Calibration Coefficients 4", edsEntry(0x3220, 4, DataType::real32).withDefault(0.0)},
};
// Seventeen uint32 entries at sub-indices 1 to 17, each passed std::int64_t{0}, so the array holds
// 18 entries.
inline constexpr EdsEntry ADCCalibrationCoefficient[] = {
    {"Number of Entries", edsEntry(0x3221, 0, DataType::uint8)},
    {"ADC Calibration Coefficient 1",
     edsEntry(0x3221, 1, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 2",
     edsEntry(0x3221, 2, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 3",
     edsEntry(0x3221, 3, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 4",
     edsEntry(0x3221, 4, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 5",
     edsEntry(0x3221, 5, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 6",
     edsEntry(0x3221, 6, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 7",
     edsEntry(0x3221, 7, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 8",
     edsEntry(0x3221, 8, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 9",
     edsEntry(0x3221, 9, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 10",
     edsEntry(0x3221, 10, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 11",
     edsEntry(0x3221, 11, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 12",
     edsEntry(0x3221, 12, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 13",
     edsEntry(0x3221, 13, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 14",
     edsEntry(0x3221, 14, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 15",
     edsEntry(0x3221, 15, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 16",
     edsEntry(0x3221, 16, DataType::uint32).withDefault(std::int64_t{0})},
    {"ADC Calibration Coefficient 17",
     edsEntry(0x3221, 17, DataType::uint32).withDefault(std::int64_t{0})},
};
// Four real32 entries, with 1.0 passed for sub-indices 1 and 2 and 0.0 for 3 and 4.
inline constexpr EdsEntry AdditionalInputCalibrationCoefficient[] = {
    {"Number of Entries", edsEntry(0x3222, 0, DataType::uint8)},
    {"Additional Input Calibration Coefficient 1",
     edsEntry(0x3222, 1, DataType::real32).withDefault(1.0)},
    {"Additional Input Calibration Coefficient 2",
     edsEntry(0x3222, 2, DataType::real32).withDefault(1.0)},
    {"Additional Input Calibration Coefficient 3",
     edsEntry(0x3222, 3, DataType::real32).withDefault(0.0)},
    {"Additional Input Calibration Coefficient 4",
     edsEntry(0x3222, 4, DataType::real32).withDefault(0.0)},
};
// These entry names are short, lowercase and not numbered after the object, so a look-up needs
// "uint1" or "float2", not "Manual Input 1". The uint32 entries pass std::int64_t{0} and the
// real32 ones pass 0.0.
inline constexpr EdsEntry ManualInput[] = {
    {"Number of Entries", edsEntry(0x3223, 0, DataType::uint8)},
    {"uint1", edsEntry(0x3223, 1, DataType::uint32).withDefault(std::int64_t{0})},
    {"uint2", edsEntry(0x3223, 2, DataType::uint32).withDefault(std::int64_t{0})},
    {"float1", edsEntry(0x3223, 3, DataType::real32).withDefault(0.0)},
    {"float2", edsEntry(0x3223, 4, DataType::real32).withDefault(0.0)},
};
// Six uint16 entries; the largest value passed, 23000, stays below uint16's 65535.
inline constexpr EdsEntry ErrorCurrents[] = {
    {"Number of Entries", edsEntry(0x3224, 0, DataType::uint8)},
    {"Error Currents 1", edsEntry(0x3224, 1, DataType::uint16).withDefault(std::int64_t{1000})},
    {"Error Currents 2", edsEntry(0x3224, 2, DataType::uint16).withDefault(std::int64_t{2000})},
    {"Error Currents 3", edsEntry(0x3224, 3, DataType::uint16).withDefault(std::int64_t{3000})},
    {"Error Currents 4", edsEntry(0x3224, 4, DataType::uint16).withDefault(std::int64_t{21000})},
    {"Error Currents 5", edsEntry(0x3224, 5, DataType::uint16).withDefault(std::int64_t{22000})},
    {"Error Currents 6", edsEntry(0x3224, 6, DataType::uint16).withDefault(std::int64_t{23000})},
};
// Seven uint8 entries: sub-indices 1 to 5 pass their own number, and 6 and 7 pass 0.
inline constexpr EdsEntry ErrorOutputMap[] = {
    {"Number of Entries", edsEntry(0x3225, 0, DataType::uint8)},
    {"Error Output Map 1", edsEntry(0x3225, 1, DataType::uint8).withDefault(std::int64_t{1})},
    {"Error Output Map 2", edsEntry(0x3225, 2, DataType::uint8).withDefault(std::int64_t{2})},
    {"Error Output Map 3", edsEntry(0x3225, 3, DataType::uint8).withDefault(std::int64_t{3})},
    {"Error Output Map 4", edsEntry(0x3225, 4, DataType::uint8).withDefault(std::int64_t{4})},
    {"Error Output Map 5", edsEntry(0x3225, 5, DataType::uint8).withDefault(std::int64_t{5})},
    {"Error Output Map 6", edsEntry(0x3225, 6, DataType::uint8).withDefault(std::int64_t{0})},
    {"Error Output Map 7", edsEntry(0x3225, 7, DataType::uint8).withDefault(std::int64_t{0})},
};
// Two real32 entries, passed 3.1 and 1.25.
inline constexpr EdsEntry InputRange[] = {
    {"Number of Entries", edsEntry(0x3226, 0, DataType::uint8)},
    {"Input Range 1", edsEntry(0x3226, 1, DataType::real32).withDefault(3.1)},
    {"Input Range 2", edsEntry(0x3226, 2, DataType::real32).withDefault(1.25)},
};
// The last entry array. Its object is also last in objects, so a look-up of "DAC Calibration
// Coefficient" compares against every object name before it.
inline constexpr EdsEntry DACCalibrationCoefficient[] = {
    {"Number of Entries", edsEntry(0x3227, 0, DataType::uint8)},
    {"DAC Calibration Coefficient 1",
     edsEntry(0x3227, 1, DataType::uint8).withDefault(std::int64_t{0})},
    {"DAC Calibration Coefficient 2",
     edsEntry(0x3227, 2, DataType::uint8).withDefault(std::int64_t{0})},
    {"DAC Calibration Coefficient 3",
     edsEntry(0x3227, 3, DataType::uint8).withDefault(std::int64_t{0})},
    {"DAC Calibration Coefficient 4",
     edsEntry(0x3227, 4, DataType::uint8).withDefault(std::int64_t{0})},
};

// Lists every object in the order that objects() returns and that name look-ups scan. Each false
// flag points at a one-entry array, and each true flag at an array opening with sub-index 0. Each
// array converts to a span with its own length, so adding an entry needs no count here. Object
// names must stay distinct, as object() returns the first match. Several differ from their array's
// identifier, such as "Pre-defined Error Field" and "RS comm params 1".
inline constexpr EdsObject objects[] = {
    {"Device Type", false, DeviceType},
    {"Error Register", false, ErrorRegister},
    {"Identity", true, Identity},
    {"Pre-defined Error Field", true, PreDefinedErrorField},
    {"Manufacturer Device Name", false, ManufacturerDeviceName},
    {"Store parameters", true, StoreParameters},
    {"Restore Default Parameters", true, RestoreDefaultParameters},
    {"TIME COB ID", false, TIMECOBID},
    {"Emergency COB ID", false, EmergencyCOBID},
    {"Producer Heartbeat Time", false, ProducerHeartbeatTime},
    {"Store EDS", false, StoreEDS},
    {"Storage Format", false, StorageFormat},
    {"Server SDO Parameter", true, ServerSDOParameter},
    {"Read Analogue Input 32 Bit", true, ReadAnalogueInput32Bit},
    {"Read Analogue Input Float", true, ReadAnalogueInputFloat},
    {"Identification", true, Identification},
    {"General Status", true, GeneralStatus},
    {"Ignore Indication EMCY Error Codes", true, IgnoreIndicationEMCYErrorCodes},
    {"RS comm params 1", true, RSCommParams1},
    {"CAN comm params 1", true, CANCommParams1},
    {"NodeID Online", true, NodeIDOnline},
    {"NodeID Enable", true, NodeIDEnable},
    {"NodeIDs", true, NodeIDs},
    {"Sensor Class", true, SensorClass},
    {"Line Number", true, LineNumber},
    {"Thermoresistance Sensor Type", true, ThermoresistanceSensorType},
    {"Thermocouple Sensor Type", true, ThermocoupleSensorType},
    {"In Min Max", true, InMinMax},
    {"Out Min Max", true, OutMinMax},
    {"Mesurement Source", true, MesurementSource},
    {"Input Calibration Coefficients", true, InputCalibrationCoefficients},
    {"Cold Th", true, ColdTh},
    {"Output Range", true, OutputRange},
    {"Status Registers", true, StatusRegisters},
    {"Output Calibration Coefficients", true, OutputCalibrationCoefficients},
    {"ADC Calibration Coefficient", true, ADCCalibrationCoefficient},
    {"Additional Input Calibration Coefficient", true, AdditionalInputCalibrationCoefficient},
    {"Manual Input", true, ManualInput},
    {"Error Currents", true, ErrorCurrents},
    {"Error Output Map", true, ErrorOutputMap},
    {"Input Range", true, InputRange},
    {"DAC Calibration Coefficient", true, DACCalibrationCoefficient},
};

} // namespace edsData

// The table the rest of the program reads. Its span refers to edsData::objects, whose static
// storage outlives every use. Because eds is constexpr, a look-up such as
// eds.descriptor("Identity", "Vendor ID") can be evaluated as a constant.
inline constexpr EdsTable eds{edsData::objects};
