#pragma once
// The first vCard of a text (a .vcf file) as an object model of one contact.
// Parameters are read in the vCard 2.1 form (bare type names, as in
// "TEL;WORK;VOICE:") and in the vCard 3.0 form ("TEL;TYPE=WORK,VOICE:");
// quoted-printable values are decoded with their CHARSET parameter. The
// VERSION value is kept but changes nothing.
#include <bitset>

#include "Common/xDateTime.h"
#include "Common/xTypes.h"

namespace qvx {

enum TNetPhoneAttribute {
  tpaHome, tpaVoiceMessaging, tpaWork, tpaPreferred, tpaVoice, tpaFax, tpaCellular, tpaVideo, tpaBBS,
  tpaModem, tpaCar, tpaISDN, tpaPCS, tpaPager
};
using TNetPhoneAttributes = std::bitset<tpaPager + 1>;

enum TNetCardAddressAttribute {
  tatHome, tatDomestic, tatInternational, tatPostal, tatParcel, tatWork, tatPreferred
};
using TNetCardAddressAttributes = std::bitset<tatPreferred + 1>;

enum TNetVCardEMailType {
  ematAOL, ematAppleLink, ematATT, ematCIS, emateWorld, ematInternet, ematIBMMail, ematMCIMail,
  ematPowerShare, ematProdigy, ematTelex, ematX400
};

struct TNetVCardName {
  String FirstName;
  String SurName;
  TStringList OtherNames;
  String FormattedName;
  String Prefix;
  String Suffix;
  String SortName;
  TStringList NickNames;
};

struct TNetVCardBusinessInfo {
  String Organization;
  TStringList Divisions;
  String Title;
  String Role;
};

struct TNetVCardGeog {
  double Latitude = 0;
  double Longitude = 0;
  String TimeZoneStr;
};

struct TNetCardPhoneNumber {
  TNetPhoneAttributes PhoneAttributes;
  String Number;
};

struct TNetCardAddressItem {
  TNetCardAddressAttributes AddressAttributes;
  String POBox;
  String ExtendedAddress;
  String StreetAddress;
  String Locality;
  String Region;
  String PostalCode;
  String Nation;
};

struct TNetVCardMailingLabelItem {
  TNetCardAddressAttributes AddressAttributes;
  TStringList MailingLabel;
};

struct TNetVCardEMailItem {
  TNetVCardEMailType EMailType = ematInternet;
  bool Preferred = false;
  String Address;
};

// A photo, logo, sound or key: a URL, or its data lines as read (not decoded).
struct TNetVCardEmbeddedObject {
  String ObjectType;
  String ObjectURL;
  bool Base64Encoded = false;
  TStringList EmbeddedData;
};

// The bytes an object carries: its base64 data lines decoded (vCard 2.1 and
// 3.0), or the data of a base64 "data:" URL (vCard 4.0), or undeclared base64
// that decodes to a picture; empty for a link to elsewhere, which is never
// fetched.
RawByteString EmbeddedBytes(const TNetVCardEmbeddedObject& object);

class TNetVCard {
public:
  // Collects the lines of the first card into RawForm and reads them; fields
  // already set are not cleared. A date that cannot be a date leaves its field 0.
  void ReadFromStrings(const TStringList& lines);

  TNetVCardName FullName;
  TNetVCardBusinessInfo BusinessInfo;
  TNetVCardGeog Geography;
  std::vector<TNetCardPhoneNumber> Telephones;
  std::vector<TNetCardAddressItem> Addresses;
  std::vector<TNetVCardMailingLabelItem> MailingLabels;
  std::vector<TNetVCardEMailItem> EMailAddresses;
  TNetVCardEmbeddedObject Photo;
  TNetVCardEmbeddedObject Logo;
  TNetVCardEmbeddedObject Sound;
  TNetVCardEmbeddedObject Key;
  TStringList Comments;
  TStringList Categories;
  TStringList URLs;
  String EMailProgram;
  String ProductID;
  String UniqueID;
  String Classification;
  double VCardVersion = 0;
  TDateTime BirthDay = 0;    // 0 when absent
  TDateTime LastRevised = 0;  // 0 when absent
  TStringList RawForm;

private:
  void CollectCard(const TStringList& lines);
  void ParseCardLines();
};

// vCard dates and times (ISO 8601 basic and extended forms, year-less forms
// included), by the form the property's name-and-parameters part asks for
// ("TIMESTAMP", "DATE-AND-OR-TIME", "DATE-TIME", "DATE", "TIME"). False when the
// text does not parse, or gives no date-time (a year-less date, a month 13).
bool ReadCardDate(StringView nameAndParams, StringView text, TDateTime& value);
// "37.386013" gives 37.38: the whole number and two decimals; "," is ignored.
double DecimalFromText(StringView text);

}  // namespace qvx
