#pragma once
// The sender helpers of a parsed message: a sender without address taken from
// "Return-Path", and the IP address the message was sent from. Both read the
// message's raw header lines; the patterns are compiled once per process and
// searches keep their own state, so any thread may call them.
#include "Converter/Mail/mime/mpMailMessage.h"

namespace qvx {

// When the sender's address or name is empty, completes it from the trimmed
// "Return-Path" value, one pair of angle brackets taken off.
void FixSenderAddress(TMpMailMessage& msg);
// "X-AOL-ORIG-IP", else the "Received" fields from the last (lowest) to the
// first, else "X-AOL-IP" and "X-Originating-IP": the first IPv4 address, or an
// IPv6 address in square brackets, of the first that holds one. Empty when none.
String FindSenderIP(const TMpMailMessage& msg);

}  // namespace qvx
