#pragma once
// Where the window's index lives, in a dialog of its own from the ファイル menu: the embedded file in the user's
// cache folder (the default), or the team's index on a PostgreSQL server named by a libpq URI or conninfo. The
// name is kept in the program's own settings file, so a name holding a password is refused: the secret belongs in
// libpq's password file or service file, never in a settings file, and no message ever shows it (every name shown
// is masked). A button tries the connection and says in the dialog how it went: off the window's thread, since a
// server that does not answer may keep libpq waiting for as long as the network lets it.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "base/text.h"
#include "engine/pgindex/pg_connection.h"

namespace Ui {
class IndexLocation;
}

namespace tavrin::ui {

inline constexpr char16_t kMenuIndexLocation[] = u"インデックスの場所...";

// What the user has to know about a server that could not be used, in the window's words; the engine's own
// (English) reason goes after it.
const char16_t* PgFailureSentence(pgindex::PgFailure failure);
// The sentence, the server as it may be shown (masked) and the engine's reason, one to a line.
Text PgProblem(const pgindex::PgError& error, const std::string& server);
// Empty when `server` may be kept; else why not, with the name masked.
Text RefusedServerName(const std::string& server);

class IndexLocation final : public QDialog {
  Q_OBJECT

 public:
  // `server` is the current setting: empty for the embedded file.
  IndexLocation(const std::string& server, QWidget* parent);
  ~IndexLocation() override;

  Ui::IndexLocation* Controls() const { return ui_.get(); }
  // Once accepted: the server's name, or empty for the embedded file.
  std::string Server() const;
  // While a try of the connection waits for the server.
  bool Trying() const { return attempt_ != nullptr; }

 public slots:
  // Checks the name before the dialog closes with it; a refused one keeps the dialog open, saying why.
  void accept() override;

 private:
  struct Attempt;
  void TryConnection();
  void PollAttempt();
  void ChoiceChanged();

  std::unique_ptr<Ui::IndexLocation> ui_;
  // The try under way, shared with its thread: a dialog closed meanwhile leaves it to the thread alone.
  std::shared_ptr<Attempt> attempt_;
  QTimer poll_;
};

}  // namespace tavrin::ui
