#pragma once
// The message list's store: the file store with the mail columns (subject,
// sender, date, recipients, attachments, sender IP, raw headers, body). Each
// file the message reader opens as mail (an Outlook message, or a MIME file:
// .eml, .emlx, .mim or no extension) is read on a worker thread into a light
// message object, which the window thread writes into the file's row.
#include <atomic>

#include "Converter/Core/List/FileStore.h"
#include "Converter/Core/PropInfo.h"
#include "Converter/Mail/mime/mpMailMessage.h"

namespace qvx {

// The information of one row: the message as far as the list reads it.
class TEMLMailMessage final : public TMpMailMessage, public TInfoObject {
public:
  String SenderIP() const;
  void ResolveSenderIP() { FSenderIP = SenderIP(); }
  const String& GetSenderIP() const { return FSenderIP; }
  // Completes an empty sender from "Return-Path".
  void CheckSenderEMail();

  // The message view lists attachments.
  bool HasAttachments = false;

private:
  String FSenderIP;
};

// Its options are published, so that the report wizard sets them by name.
class TEMLFileStore : public TFileStore, public TPersistent {
public:
  static const TPropTable& Table();
  const TPropTable& PropTable() const override { return Table(); }

  // The row's message body as text: BodyText of its file. Window thread.
  String GetBodyText();
  // The message body of the file as text, at most 32,767 characters; empty
  // when the file gives no message. Any thread.
  static String BodyText(const String& FileName);

  // Sender and recipient columns show bare e-mail addresses.
  bool EMailsOnly = false;

protected:
  explicit TEMLFileStore(const String& AName);
  void CreateFields() override;
  TInfoObjectPtr GetInfoObject(const String& FileName, int Level) override;
  void PostInfoObject(TInfoObject& Info, int Level) override;
  void AfterUpdate() override;

private:
  // A "Report" store also shows the file paths and fills the raw headers.
  const bool FIsReport;
  // The sender IP column was shown when the current fill's tasks started.
  std::atomic<bool> FResolveSenderIP = false;
  TRowField* FfieldSubject = nullptr;
  TRowField* FfieldSender = nullptr;
  TRowField* FfieldDate = nullptr;
  TRowField* FfieldRecipient = nullptr;
  TRowField* FfieldCC = nullptr;
  TRowField* FfieldBCC = nullptr;
  TRowField* FfieldAttachments = nullptr;
  TRowField* FfieldHeaders = nullptr;
  TRowField* FfieldSenderIP = nullptr;
  TRowField* FfieldBody = nullptr;
};

// Makes TEMLFileStore the file browse frames' store class.
void RegisterEMLFileStore();

}  // namespace qvx
