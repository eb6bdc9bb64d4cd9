#pragma once
// Messages, recipients and attachments made in a test, holding just the values it sets.
#include <memory>
#include <vector>

#include "Common/xStreams.h"
#include "Converter/Mail/MailMsgIntf.h"

namespace qvx::testing {

class FakeRecipient final : public IMailRecipient {
public:
  FakeRecipient(String Name, String EMail, String Caption = {})
      : FName(std::move(Name)), FEMail(std::move(EMail)), FCaption(std::move(Caption))
  {
  }
  String Caption() const override { return FCaption; }
  String Name() const override { return FName; }
  String EMail() const override { return FEMail; }
  TMailAddressType EMailType() const override { return matSMTP; }

private:
  String FName, FEMail, FCaption;
};

class FakeRecipientList final : public IMailRecipientList {
public:
  std::vector<IMailRecipientPtr> Items;
  IMailRecipientPtr GetRecipient(int index) const override { return Items.at(index); }
  int Count() const override { return static_cast<int>(Items.size()); }
};

class FakeAttach final : public IMailAttach {
public:
  explicit FakeAttach(String FileName, String ContentID = {}, String ContentType = {})
      : FFileName(std::move(FileName)), FContentID(std::move(ContentID)), FContentType(std::move(ContentType))
  {
  }
  String FileName() const override { return FFileName; }
  // None until data is given.
  TStream* Content() override { return FData.get(); }
  String ContentID() const override { return FContentID; }
  String ContentType() const override { return FContentType; }
  String ContentDisposition() const override { return {}; }
  String ContentLocation() const override { return {}; }
  std::shared_ptr<IMailMessage> AsMailMessage() override { return nullptr; }
  void SetData(RawByteString Data) { SetContent(std::make_unique<TMemoryStream>(std::move(Data))); }
  void SetContent(std::unique_ptr<TMemoryStream> Content) { FData = std::move(Content); }

private:
  String FFileName, FContentID, FContentType;
  std::unique_ptr<TMemoryStream> FData;
};

class FakeAttachList final : public IMailAttachList {
public:
  std::vector<IMailAttachPtr> Items;
  IMailAttachPtr GetAttach(int index) const override { return Items.at(index); }
  int Count() const override { return static_cast<int>(Items.size()); }
};

class FakeMessage : public IMailMessage {
public:
  IMailRecipientPtr Sender() override { return SenderValue; }
  String SenderIP() override { return {}; }
  String Subject() override { return SubjectValue; }
  IMailRecipientListPtr Recipients(TMailRecipientType rType) override
  {
    auto list = std::make_shared<FakeRecipientList>();
    for (const auto& [type, recipient] : RecipientValues)
      if (type == rType) list->Items.push_back(recipient);
    return list;
  }
  String Body(TMailBodyType bType) override { return bType == mbtText ? TextBody : bType == mbtHTML ? HTMLBody : String(); }
  TDateTime Date(TMailDateType) override { return DateValue; }
  String Headers() override { return {}; }
  IMailAttachListPtr Attaches() override { return AttachValues; }

  void AddRecipient(TMailRecipientType Type, String Name, String EMail, String Caption = {})
  {
    RecipientValues.emplace_back(Type, std::make_shared<FakeRecipient>(std::move(Name), std::move(EMail),
                                                                       std::move(Caption)));
  }
  void AddAttach(String FileName, String ContentID = {}, String ContentType = {})
  {
    AttachValues->Items.push_back(
        std::make_shared<FakeAttach>(std::move(FileName), std::move(ContentID), std::move(ContentType)));
  }

  IMailRecipientPtr SenderValue;
  String SubjectValue;
  std::vector<std::pair<TMailRecipientType, IMailRecipientPtr>> RecipientValues;
  String TextBody, HTMLBody;
  TDateTime DateValue = 0;
  std::shared_ptr<FakeAttachList> AttachValues = std::make_shared<FakeAttachList>();
};

}  // namespace qvx::testing
