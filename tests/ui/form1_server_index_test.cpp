// The team index's server in the window: "インデックスの場所..." and its dialog (accessible controls, the name
// kept in tavrin.ini and app.ini untouched, a name with a password refused and never written nor shown), a search
// and an update through the server giving the scan's rows, and each way a server fails told in Japanese, the
// search falling back to a scan only when the user says so. The server is the test cluster of
// scripts/pg-test-cluster.sh; the tests that need it skip without it.
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>
#include <cstdlib>
#include <optional>

#include "engine/pgindex/open_index.h"
#include "engine/pgindex/pg_schema.h"
#include "support/pg_test_database.h"
#include "ui/index_location.h"
#include "ui/index_progress.h"
#include "ui_index_location.h"
#include "window_test_support.h"

using tavrin::testing::InFixtures;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowHits;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::IndexLocation;
namespace pg = tavrin::pgindex;

namespace {

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Copy(const QString& from, const QString& to) {
  return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
}

bool HavePg() { return tavrin::testing::PgTestHost() != nullptr; }

#define REQUIRE_PG()                                                                                  \
  do {                                                                                                \
    if (!HavePg()) QSKIP("no PostgreSQL test cluster: eval \"$(scripts/pg-test-cluster.sh start)\""); \
  } while (0)

// An environment variable set for one scope and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Opens the dialog from the menu, as the user does.
IndexLocation* OpenLocation(Form1& window) {
  window.IndexLocationAction()->trigger();
  return window.IndexLocationDialog();
}

// Presses 接続を試す and waits for its answer.
QString Try(IndexLocation& dialog) {
  dialog.Controls()->cmdTry->click();
  QTest::qWaitFor([&] { return !dialog.Trying(); }, 30000);
  return dialog.Controls()->lblResult->text();
}

// Names the server (or the embedded file, for an empty name) in the dialog and presses OK.
void ChooseServer(Form1& window, const QString& server) {
  IndexLocation* dialog = OpenLocation(window);
  QVERIFY(dialog && dialog->isVisible());
  Ui::IndexLocation& c = *dialog->Controls();
  (server.isEmpty() ? c.optEmbedded : c.optServer)->setChecked(true);
  c.txtServer->setText(server);
  c.buttons->button(QDialogButtonBox::Ok)->click();
}

QString OwnIni(const QString& settings) { return settings + QStringLiteral("/tavrin.ini"); }

QString KeptServer(const QString& settings) {
  return QSettings(OwnIni(settings), QSettings::IniFormat).value(QStringLiteral("index/server")).toString();
}

QList<QStringList> Search(Form1& w, const QString& keyword, bool useIndex) {
  SetConditions(w, true);
  w.Controls()->txtKensakuMoji->setText(keyword);
  w.SubfoldersAction()->setChecked(true);
  w.UseIndexAction()->setChecked(useIndex);
  w.Controls()->Command2->click();
  return WindowHits(w);
}

const QString kUsedIndex = QStringLiteral("（インデックスを使用）");
const QString kScanInstead = QStringLiteral("インデックスを使わずに検索しますか？");

}  // namespace

class Form1ServerIndexTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    const QString root = folder_.path();
    QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root + QStringLiteral("/名簿.xlsx")));
    QVERIFY(Copy(InFixtures(QStringLiteral("売上.xlsx")), root + QStringLiteral("/sub/売上.xlsx")));
  }

  void theItemOpensADialogOfAccessibleControls() {
    WindowUnderTest t;
    Form1& w = *t.window;
    QAction* item = w.IndexLocationAction();
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("インデックスの場所..."));
    const QList<QAction*> file = w.menuBar()->actions().value(0)->menu()->actions();
    QVERIFY(file.contains(item) && file.contains(w.UpdateIndexAction()));
    IndexLocation* dialog = OpenLocation(w);
    QVERIFY(dialog && dialog->isVisible() && dialog->isModal());
    Ui::IndexLocation& c = *dialog->Controls();
    QVERIFY(c.optEmbedded->isChecked());  // the embedded file until the user names a server
    QVERIFY(!c.txtServer->isEnabled());
    for (QWidget* control :
         std::initializer_list<QWidget*>{c.optEmbedded, c.optServer, c.txtServer, c.cmdTry, c.lblResult, c.buttons}) {
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    dialog->reject();
  }

  void theServerIsKeptInTavrinIni_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("URI") << QStringLiteral("postgresql://db.example/tavrin?sslmode=verify-full");
    QTest::newRow("service") << QStringLiteral("service=tavrin");
    QTest::newRow("conninfo") << QStringLiteral("host=db.example dbname=tavrin user=ichiro");
  }
  void theServerIsKeptInTavrinIni() {
    QFETCH(QString, server);
    QTemporaryDir settings;
    {
      WindowUnderTest t(tavrin::testing::FixtureFolder(), settings.path());
      ChooseServer(*t.window, server);
      QVERIFY(t.window->IndexLocationDialog() == nullptr || !t.window->IndexLocationDialog()->isVisible());
      QCOMPARE(QString::fromStdString(t.window->IndexServer()), server);
      t.window->close();
    }
    QCOMPARE(KeptServer(settings.path()), server);
    const QList<QByteArray> lines = Bytes(settings.filePath(QStringLiteral("app.ini"))).split('\n');
    QCOMPARE(lines.size() - (lines.back().isEmpty() ? 1 : 0), 14);
    {
      WindowUnderTest again(tavrin::testing::FixtureFolder(), settings.path());
      IndexLocation* dialog = OpenLocation(*again.window);
      QVERIFY(dialog->Controls()->optServer->isChecked());
      QCOMPARE(dialog->Controls()->txtServer->text(), server);
      dialog->reject();
      // Back to the embedded file: the name goes.
      ChooseServer(*again.window, QString());
      QVERIFY(again.window->IndexServer().empty());
    }
    QVERIFY(!QSettings(OwnIni(settings.path()), QSettings::IniFormat).contains(QStringLiteral("index/server")));
  }

  void aNameWithAPasswordIsRefusedAndNotWritten_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("URI") << QStringLiteral("postgresql://ichiro:s3cretPW@db.example/tavrin");
    QTest::newRow("URI parameter") << QStringLiteral("postgresql://db.example/tavrin?password=s3cretPW");
    QTest::newRow("conninfo") << QStringLiteral("host=db.example password=s3cretPW dbname=tavrin");
    QTest::newRow("TLS URI") << QStringLiteral(
        "postgresql://tavrin_search:s3cretPW@db.example:5432/tavrin?sslmode=verify-full&sslrootcert=/etc/tavrin/"
        "root.crt");
  }
  void aNameWithAPasswordIsRefusedAndNotWritten() {
    QFETCH(QString, server);
    QTemporaryDir settings;
    WindowUnderTest t(tavrin::testing::FixtureFolder(), settings.path());
    Form1& w = *t.window;
    ChooseServer(w, QStringLiteral("service=tavrin"));
    ChooseServer(w, server);
    IndexLocation* dialog = w.IndexLocationDialog();
    QVERIFY(dialog && dialog->isVisible());  // not closed with it
    const QString said = dialog->Controls()->lblResult->text();
    QVERIFY2(said.contains(QStringLiteral("パスワードファイル")) && said.contains(QStringLiteral("サービスファイル")),
             qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("s3cretPW")), qPrintable(said));
    // Trying it says the same, and connects to nothing.
    const QString tried = Try(*dialog);
    QVERIFY(!tried.contains(QStringLiteral("s3cretPW")));
    QVERIFY(tried.contains(QStringLiteral("パスワードファイル")));
    dialog->reject();
    w.close();
    QCOMPARE(KeptServer(settings.path()), QStringLiteral("service=tavrin"));  // the earlier name stays
    for (const QString& name : QDir(settings.path()).entryList(QDir::Files)) {
      QVERIFY2(!Bytes(settings.filePath(name)).contains("s3cretPW"), qPrintable(name));
    }
    QVERIFY(!t.messages.unexpected);
  }

  void aSearchAndAnUpdateThroughTheServerGiveTheScansRows_data() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("socket") << false;
    QTest::newRow("TLS") << true;
  }
  void aSearchAndAnUpdateThroughTheServerGiveTheScansRows() {
    REQUIRE_PG();
    QFETCH(bool, tls);
    tavrin::testing::PgTestDatabase database;
    {
      pg::PgConnection db(database.Uri());
      pg::Migrate(db);
      db.Exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO tavrin_pw");
      db.Exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO tavrin_pw");
    }
    std::string server = database.Uri();
    QTemporaryDir secrets;
    std::optional<ScopedEnv> passFile;
    std::string password;
    if (tls) {
      // As a team's client: over TLS, the server's certificate verified, the password in a password file.
      const char* port = std::getenv("TAVRIN_TEST_PG_TLS_PORT");
      const char* ca = std::getenv("TAVRIN_TEST_PG_CA");
      if (port == nullptr || ca == nullptr) QSKIP("the test cluster has no TLS port");
      const std::string role = std::getenv("TAVRIN_TEST_PG_PASSWORD_ROLE");
      password = std::getenv("TAVRIN_TEST_PG_PASSWORD");
      server = "postgresql://" + role + "@127.0.0.1:" + port + "/" + database.Name() +
               "?sslmode=verify-full&sslrootcert=" + ca;
      QFile file(secrets.filePath(QStringLiteral("pgpass")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::fromStdString("127.0.0.1:" + std::string(port) + ":*:" + role + ":" + password + "\n"));
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      file.close();
      passFile.emplace("PGPASSFILE", file.fileName().toLocal8Bit().constData());
    }
    QTemporaryDir settings;
    WindowUnderTest t(folder_.path(), settings.path());
    Form1& w = *t.window;
    ChooseServer(w, QString::fromStdString(server));
    QCOMPARE(KeptServer(settings.path()), QString::fromStdString(server));
    // The dialog's try says the server is fit.
    IndexLocation* dialog = OpenLocation(w);
    QCOMPARE(Try(*dialog), QStringLiteral("接続できました。このサーバーのインデックスを使えます。"));
    dialog->reject();

    for (const QString& keyword : {QStringLiteral("東京"), QStringLiteral("*"), QStringLiteral("存在しない語")}) {
      const QList<QStringList> scan = Search(w, keyword, false);
      const QString status = w.Controls()->Label7->text();
      // Before the update the search reads every file itself; after it, it answers from the server's rows.
      QCOMPARE(Search(w, keyword, true), scan);
      QCOMPARE(w.Controls()->Label7->text(), status + kUsedIndex);
    }
    w.UpdateIndexAction()->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !w.IndexUpdateRunning(); }, 60000));
    QVERIFY2(t.messages.errors.isEmpty(), qPrintable(t.messages.errors.join(QStringLiteral("\n"))));
    QCOMPARE(pg::OpenIndex(database.Uri(), pg::Use::Search, false)->Status().workbooks, 2u);
    for (const QString& keyword : {QStringLiteral("東京"), QStringLiteral("*")}) {
      const QList<QStringList> scan = Search(w, keyword, false);
      QVERIFY(!scan.isEmpty());
      QCOMPARE(Search(w, keyword, true), scan);
      QVERIFY(w.Controls()->Label7->text().endsWith(kUsedIndex));
    }
    QVERIFY(!t.messages.unexpected);
    w.close();
    if (!password.empty()) {
      for (const QString& name : QDir(settings.path()).entryList(QDir::Files)) {
        QVERIFY(!Bytes(settings.filePath(name)).contains(QByteArray::fromStdString(password)));
      }
    }
  }

  void aServerThatCannotBeUsedIsToldAndAScanOnlyIfAsked_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("scan");
    const QList<std::pair<QString, QString>> failures = {
        {QStringLiteral("unreachable"), QStringLiteral("インデックスのサーバーに接続できません。")},
        {QStringLiteral("wrong password"),
         QStringLiteral("インデックスのサーバーがパスワード（またはユーザー名）を受け付けませんでした。")},
        {QStringLiteral("no password"),
         QStringLiteral("インデックスのサーバーがパスワードを求めていますが、パスワードがありません。")},
        {QStringLiteral("no database"), QStringLiteral("インデックスのサーバーに、そのデータベースがありません。")},
        {QStringLiteral("other version"),
         QStringLiteral("サーバーのインデックスは、このプログラムとは別の版のものです。")},
        {QStringLiteral("no index"), QStringLiteral("サーバーのデータベースには、まだインデックスがありません。")},
        {QStringLiteral("untrusted certificate"), QStringLiteral("インデックスのサーバーと TLS で接続できません。")},
        {QStringLiteral("without TLS"), QStringLiteral("インデックスのサーバーが接続を拒否しました。")},
        // Run by Form1ServerIndex.WithoutLibpq alone, which keeps libpq missing: no cluster is needed.
        {QStringLiteral("no client library"),
         QStringLiteral("PostgreSQL のクライアントライブラリ（libpq5）がインストールされていません。")},
    };
    for (const auto& [failure, sentence] : failures) {
      for (bool scan : {true, false}) {
        QTest::newRow(qPrintable(failure + (scan ? QStringLiteral(", scan") : QStringLiteral(", cancel"))))
            << failure << sentence << scan;
      }
    }
  }
  void aServerThatCannotBeUsedIsToldAndAScanOnlyIfAsked() {
    QFETCH(QString, failure);
    QFETCH(QString, sentence);
    QFETCH(bool, scan);
    const bool noClient = failure == QLatin1String("no client library");
    const char* missingLibpq = std::getenv("TAVRIN_TEST_LIBPQ");
    if (noClient != (missingLibpq != nullptr && *missingLibpq != '\0')) {
      QSKIP("libpq is missing in Form1ServerIndex.WithoutLibpq alone, which runs this row alone");
    }
    if (noClient) {
      FailsAndScansOnlyIfAsked("postgresql://tavrin@db.example/tavrin", sentence, scan, {});
      return;
    }
    REQUIRE_PG();
    tavrin::testing::PgTestDatabase database;
    const std::string role = std::getenv("TAVRIN_TEST_PG_PASSWORD_ROLE");
    const std::string password = std::getenv("TAVRIN_TEST_PG_PASSWORD");
    std::string server = database.Uri();
    std::optional<ScopedEnv> pgPassword, passFile{std::in_place, "PGPASSFILE", "/nonexistent"};
    if (failure != QLatin1String("no index")) {
      pg::PgConnection db(database.Uri());
      pg::Migrate(db);
      if (failure == QLatin1String("other version")) {
        db.Exec("UPDATE tavrin_schema SET version = $1", {pg::PgParam::Int(pg::kSchemaVersion + 1)});
      }
    }
    if (failure == QLatin1String("unreachable")) {
      server = "postgresql:///" + database.Name() + "?host=" + tavrin::testing::PgTestHost() + "/nowhere&user=tavrin";
    } else if (failure == QLatin1String("wrong password")) {
      server = database.Uri(role);
      pgPassword.emplace("PGPASSWORD", "not-the-password");
    } else if (failure == QLatin1String("no password")) {
      server = database.Uri(role);
      pgPassword.emplace("PGPASSWORD", nullptr);
    } else if (failure == QLatin1String("no database")) {
      server = tavrin::testing::PgTestUri(database.Name() + "_absent");
    } else if (failure == QLatin1String("untrusted certificate") || failure == QLatin1String("without TLS")) {
      // Over the cluster's TLS port, the password at hand: a CA that signed nothing there, or no TLS at all.
      const char* port = std::getenv("TAVRIN_TEST_PG_TLS_PORT");
      const char* otherCa = std::getenv("TAVRIN_TEST_PG_OTHER_CA");
      if (port == nullptr || otherCa == nullptr) QSKIP("the test cluster has no TLS port");
      server = "postgresql://" + role + "@127.0.0.1:" + port + "/" + database.Name() +
               (failure == QLatin1String("without TLS") ? std::string("?sslmode=disable")
                                                        : "?sslmode=verify-full&sslrootcert=" + std::string(otherCa));
      pgPassword.emplace("PGPASSWORD", password.c_str());
    }
    FailsAndScansOnlyIfAsked(server, sentence, scan, password);
  }

 private:
  // The server chosen in the window: the dialog's try, the search's question (a scan as answered) and the update
  // each tell the failure in the sentence; the password is in no message and no settings file.
  void FailsAndScansOnlyIfAsked(const std::string& server, const QString& sentence, bool scan,
                                const std::string& password) {
    QTemporaryDir settings;
    WindowUnderTest t(folder_.path(), settings.path());
    Form1& w = *t.window;
    ChooseServer(w, QString::fromStdString(server));
    QCOMPARE(KeptServer(settings.path()), QString::fromStdString(server));
    // The dialog's try tells it in the same words.
    IndexLocation* dialog = OpenLocation(w);
    const QString tried = Try(*dialog);
    QVERIFY2(tried.startsWith(sentence), qPrintable(tried));
    dialog->reject();

    const QList<QStringList> reference = Search(w, QStringLiteral("東京"), false);
    QVERIFY(!reference.isEmpty());
    t.messages.answers.push_back(scan);
    const QList<QStringList> rows = Search(w, QStringLiteral("東京"), true);
    QCOMPARE(t.messages.questions.size(), 1);
    const QString question = t.messages.questions[0];
    QVERIFY2(question.startsWith(sentence), qPrintable(question));
    QVERIFY2(question.contains(QString::fromStdString(pg::MaskUri(server))), qPrintable(question));
    QVERIFY(question.endsWith(kScanInstead));
    if (scan) {
      QCOMPARE(rows, reference);
      QVERIFY(!w.Controls()->Label7->text().endsWith(kUsedIndex));
    } else {
      QVERIFY(rows.isEmpty());
      QVERIFY(w.Controls()->Label7->text().isEmpty());
    }

    // The update says so too.
    t.messages.errors.clear();
    w.UpdateIndexAction()->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !w.IndexUpdateRunning(); }, 60000));
    QCOMPARE(t.messages.errors.size(), 1);
    QVERIFY2(t.messages.errors[0].startsWith(QStringLiteral("インデックスを更新できませんでした。\r\n") + sentence),
             qPrintable(t.messages.errors[0]));
    // The password is in no message, nor in a settings file.
    if (password.empty()) return;
    for (const QString& said : t.messages.questions + t.messages.errors + QStringList{tried}) {
      QVERIFY2(!said.contains(QString::fromStdString(password)), qPrintable(said));
    }
    for (const QString& name : QDir(settings.path()).entryList(QDir::Files)) {
      QVERIFY(!Bytes(settings.filePath(name)).contains(QByteArray::fromStdString(password)));
    }
    QVERIFY(!t.messages.unexpected);
  }

  QTemporaryDir folder_;
};

QTEST_MAIN(Form1ServerIndexTest)
#include "form1_server_index_test.moc"
