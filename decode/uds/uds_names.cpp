/*
 * Gives the standard names of UDS and OBD codes: services, negative responses, sessions, resets,
 * data identifiers and routines. Each kind has its own constant table, and each public function is
 * a single search of one table through look_up. A code that its table lacks gives an empty view,
 * so the caller decides what to write instead, such as the number. The views point at string
 * literals and stay valid for the whole run of the program.
 */
#include "decode/uds/uds_names.h"

#include <algorithm>
#include <iterator>

namespace tvr {

namespace {

// One row of a table. The key type is a parameter because services, response codes and
// sub-functions are one byte, while data and routine identifiers are two.
template <typename Key> struct Named {
    // Rows must stand in rising key order within a table. Nothing checks this when the program is
    // built or run: a row put in the wrong place can make itself or its neighbours impossible to
    // find. Of two rows with the same key, the first is the one returned.
    Key key;
    std::string_view name;
};

// Taking the table as an array reference lets the compiler work out its size, so a row can be
// added without changing a count. Key is deduced from both arguments, so the value looked up must
// have exactly the table's key type; a plain int would not compile.
template <typename Key, std::size_t N> std::string_view look_up(const Named<Key> (&table)[N], Key key)
{
    // A binary search for the first row whose key is not below the one wanted. In the services
    // table 0x12 stops at the row of 0x14, and 0xFF runs to the end.
    auto it = std::lower_bound(std::begin(table), std::end(table), key,
                               [](const Named<Key>& n, Key k) { return n.key < k; });
    // The end is tested first because it is no row and must not be read; the comparison then
    // rejects a neighbour such as 0x14 found for 0x12.
    return it != std::end(table) && it->key == key ? it->name : std::string_view{};
}

// ISO 14229-1, the table of diagnostic services, with the OBD services of SAE J1979 / ISO 15031-5
// (0x01..0x0A), sorted.
constexpr Named<std::uint8_t> services[] = {
    {0x01, "OBD current data"},
    {0x02, "OBD freeze frame data"},
    {0x03, "OBD stored trouble codes"},
    {0x04, "OBD clear trouble codes"},
    {0x05, "OBD oxygen sensor results"},
    {0x06, "OBD on-board monitoring results"},
    {0x07, "OBD pending trouble codes"},
    {0x08, "OBD control of on-board system"},
    {0x09, "OBD vehicle information"},
    {0x0A, "OBD permanent trouble codes"},
    {0x10, "DiagnosticSessionControl"},
    {0x11, "ECUReset"},
    {0x14, "ClearDiagnosticInformation"},
    {0x19, "ReadDTCInformation"},
    {0x22, "ReadDataByIdentifier"},
    {0x23, "ReadMemoryByAddress"},
    {0x24, "ReadScalingDataByIdentifier"},
    {0x27, "SecurityAccess"},
    {0x28, "CommunicationControl"},
    {0x29, "Authentication"},
    {0x2A, "ReadDataByPeriodicIdentifier"},
    {0x2C, "DynamicallyDefineDataIdentifier"},
    {0x2E, "WriteDataByIdentifier"},
    {0x2F, "InputOutputControlByIdentifier"},
    {0x31, "RoutineControl"},
    {0x34, "RequestDownload"},
    {0x35, "RequestUpload"},
    {0x36, "TransferData"},
    {0x37, "RequestTransferExit"},
    {0x38, "RequestFileTransfer"},
    {0x3D, "WriteMemoryByAddress"},
    {0x3E, "TesterPresent"},
    {0x83, "AccessTimingParameter"},
    {0x84, "SecuredDataTransmission"},
    {0x85, "ControlDTCSetting"},
    {0x86, "ResponseOnEvent"},
    {0x87, "LinkControl"},
};

// ISO 14229-1, the table of negative response codes.
constexpr Named<std::uint8_t> negative_responses[] = {
    {0x10, "generalReject"},
    {0x11, "serviceNotSupported"},
    {0x12, "subFunctionNotSupported"},
    {0x13, "incorrectMessageLengthOrInvalidFormat"},
    {0x14, "responseTooLong"},
    {0x21, "busyRepeatRequest"},
    {0x22, "conditionsNotCorrect"},
    {0x24, "requestSequenceError"},
    {0x25, "noResponseFromSubnetComponent"},
    {0x26, "failurePreventsExecutionOfRequestedAction"},
    {0x31, "requestOutOfRange"},
    {0x33, "securityAccessDenied"},
    {0x34, "authenticationRequired"},
    {0x35, "invalidKey"},
    {0x36, "exceededNumberOfAttempts"},
    {0x37, "requiredTimeDelayNotExpired"},
    {0x70, "uploadDownloadNotAccepted"},
    {0x71, "transferDataSuspended"},
    {0x72, "generalProgrammingFailure"},
    {0x73, "wrongBlockSequenceCounter"},
    {0x78, "requestCorrectlyReceived-ResponsePending"},
    {0x7E, "subFunctionNotSupportedInActiveSession"},
    {0x7F, "serviceNotSupportedInActiveSession"},
    {0x81, "rpmTooHigh"},
    {0x82, "rpmTooLow"},
    {0x83, "engineIsRunning"},
    {0x84, "engineIsNotRunning"},
    {0x85, "engineRunTimeTooLow"},
    {0x86, "temperatureTooHigh"},
    {0x87, "temperatureTooLow"},
    {0x88, "vehicleSpeedTooHigh"},
    {0x89, "vehicleSpeedTooLow"},
    {0x8A, "throttlePedalTooHigh"},
    {0x8B, "throttlePedalTooLow"},
    {0x8C, "transmissionRangeNotInNeutral"},
    {0x8D, "transmissionRangeNotInGear"},
    {0x8F, "brakeSwitchesNotClosed"},
    {0x90, "shifterLeverNotInPark"},
    {0x91, "torqueConverterClutchLocked"},
    {0x92, "voltageTooHigh"},
    {0x93, "voltageTooLow"},
};

// ISO 14229-1, DiagnosticSessionControl's sub-functions.
constexpr Named<std::uint8_t> sessions[] = {
    {0x01, "defaultSession"},
    {0x02, "programmingSession"},
    {0x03, "extendedDiagnosticSession"},
    {0x04, "safetySystemDiagnosticSession"},
};

// ISO 14229-1, ECUReset's sub-functions.
constexpr Named<std::uint8_t> resets[] = {
    {0x01, "hardReset"},
    {0x02, "keyOffOnReset"},
    {0x03, "softReset"},
    {0x04, "enableRapidPowerShutDown"},
    {0x05, "disableRapidPowerShutDown"},
};

// ISO 14229-1, the standardised data identifiers (annex C).
constexpr Named<std::uint16_t> data_identifiers[] = {
    {0xF180, "bootSoftwareIdentification"},
    {0xF181, "applicationSoftwareIdentification"},
    {0xF182, "applicationDataIdentification"},
    {0xF183, "bootSoftwareFingerprint"},
    {0xF184, "applicationSoftwareFingerprint"},
    {0xF185, "applicationDataFingerprint"},
    {0xF186, "activeDiagnosticSession"},
    {0xF187, "vehicleManufacturerSparePartNumber"},
    {0xF188, "vehicleManufacturerECUSoftwareNumber"},
    {0xF189, "vehicleManufacturerECUSoftwareVersionNumber"},
    {0xF18A, "systemSupplierIdentifier"},
    {0xF18B, "ECUManufacturingDate"},
    {0xF18C, "ECUSerialNumber"},
    {0xF18D, "supportedFunctionalUnits"},
    {0xF18E, "vehicleManufacturerKitAssemblyPartNumber"},
    {0xF190, "VIN"},
    {0xF191, "vehicleManufacturerECUHardwareNumber"},
    {0xF192, "systemSupplierECUHardwareNumber"},
    {0xF193, "systemSupplierECUHardwareVersionNumber"},
    {0xF194, "systemSupplierECUSoftwareNumber"},
    {0xF195, "systemSupplierECUSoftwareVersionNumber"},
    {0xF196, "exhaustRegulationOrTypeApprovalNumber"},
    {0xF197, "systemNameOrEngineType"},
    {0xF198, "repairShopCodeOrTesterSerialNumber"},
    {0xF199, "programmingDate"},
    {0xF19A, "calibrationRepairShopCodeOrCalibrationEquipmentSerialNumber"},
    {0xF19B, "calibrationDate"},
    {0xF19C, "calibrationEquipmentSoftwareNumber"},
    {0xF19D, "ECUInstallationDate"},
    {0xF19E, "ODXFile"},
    {0xF19F, "entity"},
};

// ISO 14229-1, the standardised routine identifiers (annex F).
constexpr Named<std::uint16_t> routines[] = {
    {0xE200, "deployLoopRoutineID"},
    {0xFF00, "eraseMemory"},
    {0xFF01, "checkProgrammingDependencies"},
    {0xFF02, "eraseMirrorMemoryDTCs"},
};

} // namespace

std::string_view uds_service_name(std::uint8_t sid)
{
    // The table holds request identifiers. A positive response adds 0x40, which has to come off
    // first: 0x62 finds nothing, 0x22 gives "ReadDataByIdentifier".
    return look_up(services, sid);
}

std::string_view uds_negative_response_name(std::uint8_t nrc)
{
    // Takes the code itself, the third byte of a negative response: for 7F 27 35 that is 0x35,
    // "invalidKey". Codes in the table's gaps, such as 0x23, give an empty view.
    return look_up(negative_responses, nrc);
}

std::string_view uds_session_name(std::uint8_t session)
{
    // The whole byte is compared. A request that suppresses the positive response sets bit 7 of
    // its sub-function, so 0x83 finds nothing unless the caller masks it to 0x03.
    return look_up(sessions, session);
}

std::string_view uds_reset_name(std::uint8_t type)
{
    // Bit 7 counts here as well: 0x01 gives "hardReset", 0x81 an empty view.
    return look_up(resets, type);
}

std::string_view uds_data_identifier_name(std::uint16_t did)
{
    // Expects both bytes joined with the high one first, as they are sent: F1 90 becomes 0xF190,
    // "VIN". Identifiers outside the range 0xF180 to 0xF19F have no row.
    return look_up(data_identifiers, did);
}

std::string_view uds_routine_name(std::uint16_t rid)
{
    // Joined in the same way: FF 00 becomes 0xFF00, "eraseMemory". With only four rows, most
    // identifiers give an empty view.
    return look_up(routines, rid);
}

} // namespace tvr
