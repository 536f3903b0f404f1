// Quillar_x64.exe: the sample product's application. It shows the product's name and version
// and the arguments it was started with, and appends one line per start to
// $XDG_STATE_HOME/Corvanta/Quillar/app-starts.log:
//   <UTC time>\tuid=<uid>\targs=<the arguments as one Windows-form command line>
// so that tests and the demonstration can see who started it and how. Without a display it
// records its start and exits 0. QUILLAR_SAMPLE_APP_CLOSE_SECONDS closes the window after that
// many seconds (the demonstration's unattended runs).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "platform/codepage.h"
#include "platform/command_line.h"
#include "tools/sample-product/product_layout.h"

namespace {

// Quotes each argument with QuoteCommandLineArgument, going through wide text with the ANSI code
// page, and joins them with single spaces, so the record can be split back into arguments.
std::string JoinedArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    std::string quoted = platform::WideToNarrow(
        platform::QuoteCommandLineArgument(platform::NarrowToWide(argument, platform::CodePage::kAnsi)),
        platform::CodePage::kAnsi);
    // One line per start, whatever an argument holds.
    for (char& c : quoted) {
      // Replacing line breaks after quoting keeps each record on one line, at the cost of that
      // argument no longer being exact.
      if (c == '\n' || c == '\r') c = ' ';
    }
    if (!text.empty()) text += ' ';
    text += quoted;
  }
  return text;
}

// Creates every folder along path with mode 0700, and existing ones are fine. For "/h/s/C" the
// loop tries "/", "/h" and "/h/s", then the final mkdir makes "/h/s/C".
bool MakeFolders(const std::string& path) {
  for (std::size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool RecordStart(const std::string& joined) {
  const std::string file = sample_product::ApplicationStartsFile();
  if (file.empty()) return false;
  // Makes the folder part of the starts file, everything before its last "/".
  if (!MakeFolders(file.substr(0, file.find_last_of('/')))) return false;
  // O_APPEND with one write per line adds whole records. A link at the file's name is refused.
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string line = std::string(stamp) + "\tuid=" + std::to_string(getuid()) + "\targs=" + joined + "\n";
  // A short write also counts as a failure.
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is left out, so only the arguments are recorded.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string joined = JoinedArguments(arguments);
  if (!RecordStart(joined)) std::cerr << "Quillar: cannot record this start\n";

  // Testing the environment before gtk_init_check lets a start without a display record itself and
  // exit with 0.
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!display || !gtk_init_check(&argc, &argv)) return 0;

  const std::string name = core::GetDisplayName();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), name.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 200);
  // Closing or destroying the window ends gtk_main below.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  GtkWidget* title = gtk_label_new(nullptr);
  // The name is escaped, so characters such as < or & show up literally in the markup.
  gchar* markup = g_markup_printf_escaped("<span size='xx-large' weight='bold'>%s</span>", name.c_str());
  gtk_label_set_markup(GTK_LABEL(title), markup);
  g_free(markup);
  gtk_box_pack_start(GTK_BOX(box), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box),
                     gtk_label_new(("Version " QUILLAR_SAMPLE_VERSION " — " + core::GetPublisher()).c_str()), FALSE,
                     FALSE, 0);
  GtkWidget* started =
      gtk_label_new(("Started with: " + (joined.empty() ? std::string("(no arguments)") : joined)).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(started), TRUE);
  gtk_label_set_selectable(GTK_LABEL(started), TRUE);
  gtk_box_pack_start(GTK_BOX(box), started, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);

  if (const char* close = std::getenv("QUILLAR_SAMPLE_APP_CLOSE_SECONDS")) {
    // atoi gives 0 for text that is not a number, so then no timer is set.
    const int seconds = std::atoi(close);
    if (seconds > 0) {
      g_timeout_add_seconds(
          static_cast<guint>(seconds),
          [](gpointer w) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(w));
            return G_SOURCE_REMOVE;
          },
          window);
    }
  }
  gtk_main();
  return 0;
}
