// The SDL back-end's open-file dialog (GTK 3's file chooser) on a virtual X
// server: a GLib timer inside the dialog's own loop looks at the dialog and
// answers it as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if KALVORIA_HAVE_SDL && __has_include(<gtk/gtk.h>)
#include <gtk/gtk.h>

#include <clocale>
#include <cstdlib>

#include "platform/sdl/sdl_backend.h"
#include "shell/open_object_file.h"
#include "xvfb_rerun.h"

namespace {

struct Visit {
    std::vector<std::string> filterNames;
    int selectedFilter = -1;
    // What the three filters say of these names, one string of 0 and 1 per filter.
    std::vector<std::string> matches;
    const char* chooseFile = nullptr;   // null: press Cancel
    bool fileSet = false;
    int ticks = 0;
    std::string folder;   // where the dialog opened
};

const char* const probeNames[] = {"teapot.3ds", "BOX.3DS", "city.ASC", "a.asc.bak", "notes", "cube.OBJ"};

GtkFileChooser* findChooser() {
    GtkFileChooser* chooser = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !chooser; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            chooser = GTK_FILE_CHOOSER(w->data);
    g_list_free(windows);
    return chooser;
}

gboolean answerDialog(gpointer data) {
    Visit& visit = *static_cast<Visit*>(data);
    GtkFileChooser* chooser = findChooser();
    if (!chooser) return G_SOURCE_CONTINUE;
    if (++visit.ticks > 1000) {   // 20 s without the file selected: give up
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
    // The folder is set once the dialog has loaded it.
    if (visit.folder.empty()) {
        if (gchar* folder = gtk_file_chooser_get_current_folder(chooser)) {
            visit.folder = folder;
            g_free(folder);
        }
    }
    if (visit.filterNames.empty()) {
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (GSList* f = filters; f; f = f->next) {
            GtkFileFilter* filter = GTK_FILE_FILTER(f->data);
            if (filter == gtk_file_chooser_get_filter(chooser)) visit.selectedFilter = int(visit.filterNames.size());
            visit.filterNames.push_back(gtk_file_filter_get_name(filter));
            std::string match;
            for (const char* name : probeNames) {
                GtkFileFilterInfo info{};
                info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
                info.display_name = name;
                match += gtk_file_filter_filter(filter, &info) ? '1' : '0';
            }
            visit.matches.push_back(match);
        }
        g_slist_free(filters);
    }
    if (!visit.chooseFile) {
        if (visit.folder.empty() && visit.ticks < 500) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
    // Selecting a file waits for its folder to load: answer once it is selected.
    if (!visit.fileSet) visit.fileSet = gtk_file_chooser_set_filename(chooser, visit.chooseFile);
    gchar* selected = gtk_file_chooser_get_filename(chooser);
    const bool ready = selected && std::string(selected) == visit.chooseFile;
    g_free(selected);
    if (!ready) return G_SOURCE_CONTINUE;
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    return G_SOURCE_REMOVE;
}

FileDialogResult openWith(Visit& visit, char* path, size_t capacity) {
    g_timeout_add(20, answerDialog, &visit);
    return sdlBackend.openFileDialog(path, capacity);
}

}  // namespace

TEST(FileDialog, ShowsTheThreeObjectFiltersWithTheFirstSelectedAndCancelGivesCancelled) {
    if (!underXvfb()) {
        if (!xvfbRunInstalled()) GTEST_SKIP() << "xvfb-run is not installed";
        return runCurrentTestUnderXvfb();
    }
    // Any locale but "C" shows whether GTK switched to it (a German one would
    // bring the decimal comma; C.UTF-8 is on every Debian).
    setenv("LC_ALL", "C.UTF-8", 1);
    Visit visit;
    char path[260] = "";
    EXPECT_EQ(openWith(visit, path, sizeof path), FileDialogResult::cancelled);
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");   // the readers still see a decimal point
    EXPECT_EQ(visit.filterNames,
              (std::vector<std::string>{"3ds objects (*.3ds)", "asc objects (*.asc)", "All files (*.*)"}));
    EXPECT_EQ(visit.selectedFilter, 0);
    gchar* here = g_get_current_dir();
    EXPECT_EQ(visit.folder, here) << "the dialog opens in the current directory";
    g_free(here);
    // Names are matched without regard to case, as the Win32 dialog does.
    EXPECT_EQ(visit.matches, (std::vector<std::string>{"110000", "001000", "111111"}));
}

// The shell's filters: every mesh, our two formats, the importer's, all files.
TEST(FileDialog, TheShellOffersAllMeshes3dsAscTheImportersFormatsAndAllFiles) {
    if (!underXvfb()) {
        if (!xvfbRunInstalled()) GTEST_SKIP() << "xvfb-run is not installed";
        return runCurrentTestUnderXvfb();
    }
    setObjectFileFilters();
    Visit visit;
    char path[260] = "";
    EXPECT_EQ(openWith(visit, path, sizeof path), FileDialogResult::cancelled);
    ASSERT_GE(visit.filterNames.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(visit.filterNames.begin(), visit.filterNames.begin() + 3),
              (std::vector<std::string>{"All meshes", "3DS", "ASC"}));
    EXPECT_EQ(visit.filterNames.back(), "All files (*.*)");
    EXPECT_EQ(visit.selectedFilter, 0);
    EXPECT_EQ(visit.matches[1], "110000");
    EXPECT_EQ(visit.matches[2], "001000");
#if KALVORIA_HAVE_ASSIMP
    EXPECT_EQ(visit.matches[0], "111001");
    const auto obj = std::find(visit.filterNames.begin(), visit.filterNames.end(), "Wavefront Object");
    ASSERT_NE(obj, visit.filterNames.end());
    EXPECT_EQ(visit.matches[obj - visit.filterNames.begin()], "000001");
#else
    EXPECT_EQ(visit.filterNames.size(), 4u);
    EXPECT_EQ(visit.matches[0], "111000");
#endif
    setOpenFileFilters(nullptr, 0);
}

TEST(FileDialog, ChosenFileComesBackAndAPathTooLongForTheBufferIsRefused) {
    if (!underXvfb()) {
        if (!xvfbRunInstalled()) GTEST_SKIP() << "xvfb-run is not installed";
        return runCurrentTestUnderXvfb();
    }
    char* real = realpath(KALVORIA_TESTDATA_DIR "/3ds/glscene-teapot.3ds", nullptr);
    ASSERT_NE(real, nullptr);
    const std::string file = real;
    std::free(real);
    Visit visit;
    visit.chooseFile = file.c_str();
    char path[4096] = "";
    EXPECT_EQ(openWith(visit, path, sizeof path), FileDialogResult::chosen);
    EXPECT_EQ(std::string(path), file);

    Visit again;
    again.chooseFile = file.c_str();
    char shortPath[8] = "";
    EXPECT_EQ(openWith(again, shortPath, sizeof shortPath), FileDialogResult::cancelled);
}

#else
TEST(FileDialog, NotBuilt) { GTEST_SKIP() << "needs the SDL back-end built with GTK 3"; }
#endif
