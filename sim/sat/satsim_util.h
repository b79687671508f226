#pragma once
// Small helpers of the simulated SAT device: texts, files, decimals, clock, Base64, XML, signing.

#include <cstdint>
#include <ctime>
#include <libxml/tree.h>
#include <map>
#include <string>
#include <vector>

namespace satsim {

using Dict = std::map<std::string, std::string>;

std::string Trim(const std::string& s);
bool AllDigits(const std::string& s);
std::string Digits(const std::string& s);
std::string PadLeft(const std::string& s, size_t width, char fill = '0');
std::vector<std::string> SplitLines(const std::string& text);
// Answer fields never carry the separator or a line break.
std::string AnswerField(const std::string& s);

bool ReadFile(const std::string& path, std::string& out);
bool WriteFile(const std::string& path, const std::string& data);
// Appends one record (a line); a record a kill left without its end is dropped first.
bool AppendFile(const std::string& path, const std::string& data);
// The records of an appended file that reached their end.
std::string WholeRecords(const std::string& text);
bool MakeFolders(const std::string& path);
Dict ReadDict(const std::string& path);
bool WriteDict(const std::string& path, const Dict& d);
std::string Get(const Dict& d, const std::string& key, const std::string& def = std::string());

// Fixed-point values with four decimals (value x 10000).
bool ParseDec(const std::string& text, int maxDecimals, int64_t& out);
std::string Fmt2(int64_t v4);
// A value held with `scale` decimals (10^scale), rounded half up or cut to cents, back to x 10000.
int64_t RoundCents(__int128 v, int scale);
int64_t CutCents(__int128 v, int scale);

// The device's wall clock: civil seconds (local date and time counted as if UTC).
int64_t ClockNow(const Dict& control);
bool ParseStamp(const std::string& text, int64_t& out);
std::string Stamp(int64_t civil); // AAAAMMDDhhmmss
std::string DateText(int64_t civil); // AAAAMMDD
std::string TimeText(int64_t civil); // hhmmss

std::string Base64Encode(const std::string& bytes);
bool Base64Decode(const std::string& text, std::string& out);

// XML: parsing without network or entity expansion, and the element helpers.
xmlDocPtr ParseXml(const std::string& text, std::string& error);
xmlNodePtr Child(xmlNodePtr parent, const char* name);
std::vector<xmlNodePtr> Children(xmlNodePtr parent, const char* name = nullptr);
std::string Text(xmlNodePtr node);
std::string ChildText(xmlNodePtr parent, const char* name, bool* present = nullptr);
std::string Attr(xmlNodePtr node, const char* name, bool* present = nullptr);
std::string Esc(const std::string& s);
void El(std::string& out, const char* tag, const std::string& value);
// The element written back whole: tag, attributes in order, children, texts escaped.
void CopyElement(std::string& out, xmlNodePtr node);

// The device's test key: RSA-SHA256 signatures, the certificate body for KeyInfo.
bool SignSha256(const std::string& data, std::string& signature);
std::string Sha256(const std::string& data);
std::string CertificateBase64();
// Signs the element <root>/<infCFe Id=...> of a document held as text: the text must hold an
// empty Signature template; returns the text with its DigestValue and SignatureValue filled.
bool SignInfCFe(const std::string& xml, std::string& signedXml, std::string& error);

} // namespace satsim
