#include "index_location.h"

#include <QPushButton>
#include <mutex>
#include <thread>

#include "engine/pgindex/open_index.h"
#include "gui/qt_text.h"
#include "ui_index_location.h"

namespace tavrin::ui {

namespace {

Text FromUtf8(const std::string& text) { return ToText(QString::fromStdString(text)); }

std::string Trimmed(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

const char16_t* PgFailureSentence(pgindex::PgFailure failure) {
  using pgindex::PgFailure;
  switch (failure) {
    case PgFailure::NoClient:
      return u"PostgreSQL のクライアントライブラリ（libpq5）がインストールされていません。"
             u"サーバーのインデックスを使うには、libpq5 をインストールしてください。";
    case PgFailure::Unreachable:
      return u"インデックスのサーバーに接続できません。サーバーの名前と、サーバーが動いているかを確かめてください。";
    case PgFailure::Tls:
      return u"インデックスのサーバーと TLS で接続できません。サーバーの証明書を発行した認証局の証明書"
             u"（sslrootcert か ~/.postgresql/root.crt）と、URI のホスト名を確かめてください。";
    case PgFailure::Refused:
      return u"インデックスのサーバーが接続を拒否しました。TLS（sslmode=verify-full）で接続するか、"
             u"サーバーの管理者に確かめてください。";
    case PgFailure::NoPassword:
      return u"インデックスのサーバーがパスワードを求めていますが、パスワードがありません。"
             u"パスワードファイル（~/.pgpass）かサービスファイルに書いてください。";
    case PgFailure::WrongPassword:
      return u"インデックスのサーバーがパスワード（またはユーザー名）を受け付けませんでした。"
             u"パスワードファイルかサービスファイルを確かめてください。";
    case PgFailure::NoDatabase: return u"インデックスのサーバーに、そのデータベースがありません。";
    case PgFailure::SchemaVersion:
      return u"サーバーのインデックスは、このプログラムとは別の版のものです。管理者に tavrin-index migrate "
             u"を頼んでください。";
    case PgFailure::NotAnIndex:
      return u"サーバーのデータベースには、まだインデックスがありません。管理者に tavrin-index migrate "
             u"を頼んでください。";
    case PgFailure::Query: break;
  }
  return u"インデックスのサーバーへの問い合わせが失敗しました。";
}

Text PgProblem(const pgindex::PgError& error, const std::string& server) {
  Text text = PgFailureSentence(error.Failure());
  text += u"\r\n" + FromUtf8(pgindex::MaskUri(server));
  // The engine names the server masked in its own words; they help whoever looks after the server.
  if (*error.what() != '\0') text += u"\r\n" + FromUtf8(error.what());
  return text;
}

Text RefusedServerName(const std::string& server) {
  if (server.empty()) return u"サーバーの URI を入力してください（例: postgresql://host/db、service=tavrin）。";
  if (!pgindex::IsServerUri(server)) {
    return u"サーバーの URI ではありません: " + FromUtf8(pgindex::MaskUri(server)) +
           u"\r\nlibpq の URI（postgresql://host/db）か conninfo（service=tavrin など）を入力してください。";
  }
  if (pgindex::UriHasPassword(server)) {
    return FromUtf8(pgindex::MaskUri(server)) +
           u"\r\nこの URI にはパスワードが含まれています。パスワードは設定ファイルに保存しません。"
           u"パスワードファイル（~/.pgpass、PGPASSFILE）かサービスファイル（pg_service.conf）に書き、"
           u"パスワードのない URI を入力してください。";
  }
  return {};
}

struct IndexLocation::Attempt {
  std::mutex mutex;
  bool done = false;
  Text said;
};

IndexLocation::IndexLocation(const std::string& server, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::IndexLocation>()) {
  ui_->setupUi(this);
  // The name kept is shown as kept; one with a password would not have been kept, but is masked all the same.
  ui_->txtServer->setText(QString::fromStdString(pgindex::MaskUri(server)));
  (server.empty() ? ui_->optEmbedded : ui_->optServer)->setChecked(true);
  connect(ui_->optServer, &QRadioButton::toggled, this, &IndexLocation::ChoiceChanged);
  connect(ui_->cmdTry, &QPushButton::clicked, this, &IndexLocation::TryConnection);
  connect(ui_->buttons, &QDialogButtonBox::accepted, this, &IndexLocation::accept);
  connect(ui_->buttons, &QDialogButtonBox::rejected, this, &IndexLocation::reject);
  poll_.setInterval(50);
  connect(&poll_, &QTimer::timeout, this, &IndexLocation::PollAttempt);
  ChoiceChanged();
}

IndexLocation::~IndexLocation() = default;

std::string IndexLocation::Server() const {
  return ui_->optServer->isChecked() ? Trimmed(ui_->txtServer->text()) : std::string();
}

void IndexLocation::ChoiceChanged() {
  const bool server = ui_->optServer->isChecked();
  ui_->txtServer->setEnabled(server);
  ui_->cmdTry->setEnabled(server && !attempt_);
  ui_->lblResult->clear();
}

void IndexLocation::accept() {
  if (ui_->optServer->isChecked()) {
    const Text refused = RefusedServerName(Server());
    if (!refused.empty()) {
      ui_->lblResult->setText(ToQString(refused));
      ui_->txtServer->setFocus();
      return;
    }
  }
  QDialog::accept();
}

void IndexLocation::TryConnection() {
  if (attempt_) return;
  const std::string server = Server();
  const Text refused = RefusedServerName(server);
  if (!refused.empty()) {
    ui_->lblResult->setText(ToQString(refused));
    return;
  }
  attempt_ = std::make_shared<Attempt>();
  std::thread([attempt = attempt_, server] {
    Text said;
    try {
      // Opened as a search opens it, so that a database without the index or of another version is told too.
      pgindex::OpenIndex(server, pgindex::Use::Search, false);
      said = u"接続できました。このサーバーのインデックスを使えます。";
    } catch (const pgindex::PgError& e) {
      said = PgProblem(e, server);
    } catch (const std::exception& e) {
      said = u"接続できませんでした。\r\n" + FromUtf8(e.what());
    }
    const std::lock_guard lock(attempt->mutex);
    attempt->said = std::move(said);
    attempt->done = true;
  }).detach();
  ui_->cmdTry->setEnabled(false);
  ui_->lblResult->setText(QStringLiteral("接続しています・・・"));
  poll_.start();
}

void IndexLocation::PollAttempt() {
  Text said;
  {
    const std::lock_guard lock(attempt_->mutex);
    if (!attempt_->done) return;
    said = std::move(attempt_->said);
  }
  poll_.stop();
  attempt_.reset();
  ui_->cmdTry->setEnabled(ui_->optServer->isChecked());
  ui_->lblResult->setText(ToQString(said));
}

}  // namespace tavrin::ui
