// Socket error numbers to the network area's codes.
#include "net/net_errors.h"
#include "net/socket_layer.h"

namespace {

// One row of the table: a socket error number and the code reported for it.
struct ErrorMapping {
    int32_t socket_error;
    uint32_t code;
};

// Several socket errors share one code, so the original number cannot be recovered from the
// result. Rows are grouped by code; their order matters only if a number appears twice, when the
// first row wins. An interrupted or would-block call counts as a connection failure here, so a
// caller that wants to retry those must look at the socket error before mapping it.
constexpr ErrorMapping kErrorMap[] = {
    {kWsaInterrupted, kNetConnectionFailure},
    {kWsaAccess, kNetConnectionFailure},
    {kWsaWouldBlock, kNetConnectionFailure},
    {kWsaMessageSize, kNetConnectionFailure},
    {kWsaNetworkDown, kNetConnectionFailure},
    {kWsaNetworkUnreachable, kNetConnectionFailure},
    {kWsaNetworkReset, kNetConnectionFailure},
    {kWsaConnectionAborted, kNetConnectionFailure},
    {kWsaConnectionReset, kNetConnectionFailure},
    {kWsaNotConnected, kNetConnectionFailure},
    {kWsaShutDown, kNetConnectionFailure},
    {kWsaHostUnreachable, kNetConnectionFailure},
    {kWsaFault, kNetBadArgument},
    {kWsaInvalid, kNetBadArgument},
    {kWsaNotSocket, kNetBadArgument},
    {kWsaWrongProtocolType, kNetBadArgument},
    {kWsaInProgress, kNetAlreadyStarted},
    {kWsaAlready, kNetAlreadyStarted},
    {kWsaIsConnected, kNetAlreadyStarted},
    {kWsaTooManyOpen, kNetTooManySockets},
    {kWsaProtocolNotSupported, kNetNotSupported},
    {kWsaSocketTypeNotSupported, kNetNotSupported},
    {kWsaOperationNotSupported, kNetNotSupported},
    {kWsaAddressFamilyNotSupported, kNetNotSupported},
    {kWsaAddressInUse, kNetAddressInUse},
    {kWsaAddressNotAvailable, kNetHostNotResolved},
    {kWsaNoBufferSpace, kNetNoMemory},
    {kWsaTimedOut, kNetTimeout},
    {kWsaConnectionRefused, kNetConnectionRefused},
    {kWsaNotInitialised, kNetNotStarted},
};

}  // namespace

// A linear search through the table, with no state kept between calls.
uint32_t net_map_error(int32_t socket_error) {
    for (const ErrorMapping& m : kErrorMap) {
        if (m.socket_error == socket_error)
            return m.code;
    }
    // A number without a row gets this general code, so a newly handled error needs its own row to
    // be told apart.
    return kNetSocketFailure;
}
