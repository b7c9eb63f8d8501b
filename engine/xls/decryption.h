#pragma once
// Workbooks that Excel 97-2003 saved "encrypted" without a password of the user's: they carry the default password
// "VelvetSweatshop" and open without a question, so they are decrypted here; any other password is refused.
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace tavrin::engine::biff {

// If the workbook globals of a BIFF8 stream hold FILEPASS: decrypts the stream in place when the default password
// opens it (RC4, standard or CryptoAPI) and returns true, or throws ReadError("the workbook is encrypted ...").
// Returns false for a stream without FILEPASS.
bool DecryptIfProtected(std::vector<uint8_t>& stream);

// Whether the workbook globals of a stream hold FILEPASS, so that DecryptIfProtected has something to do.
bool HoldsFilePass(ByteView stream);

}  // namespace tavrin::engine::biff
