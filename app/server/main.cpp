// tunequiz-server: the reference game server on one port.
#include "engine/base/Log.h"
#include "server/Server.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>

// Settings come in layers: the defaults of ServerSettings, then the settings file, then the
// options given on the command line. Rejected settings exit with 2, a failed start with 1 and a
// stop by signal with 0.
int main(int argc, char** argv) {
    CLI::App cli{"TuneQuiz reference server: game API, configuration files, songs and policy pages on one port"};
    std::string settingsFile, listen, dataDir, database, keysFile, contentDir, songsDir;
    // -1 means the option was not given, since 0 is a valid choice: a settings.port of 9000 stays
    // without --port, while --port 0 replaces it.
    int port = -1;
    bool hideMode = false;
    cli.add_option("--settings", settingsFile, "Settings file (JSON): game rules and an optional \"server\" section");
    cli.add_option("--listen", listen, "Address to listen on (default 127.0.0.1)");
    cli.add_option("--port", port, "Port (default 9220; 0 picks a free port)")->check(CLI::Range(0, 65535));
    cli.add_option("--data-dir", dataDir, "Folder of the SQLite data file (default ./tunequiz-data)");
    cli.add_option("--database", database,
                   "Keep the players in PostgreSQL instead: postgresql://USER@HOST:PORT/DB (password from the URL,"
                   " PGPASSWORD or ~/.pgpass); several servers may share one database");
    cli.add_option("--keys", keysFile, "Keys file {\"httpKey\", \"AESKey\"} shared with the client (default <data-dir>/keys.json; created when absent)");
    cli.add_flag("--hide-mode", hideMode, "Answer \"advertising\" 0 (hide mode) for every channel");
    cli.add_option("--content", contentDir, "Content folder with config/, web/ and songs/catalogue.json");
    cli.add_option("--songs", songsDir, "Folder of the built song MP3 files");
    CLI11_PARSE(cli, argc, argv);

    server::ServerSettings settings;
    if (!settingsFile.empty()) {
        if (auto err = server::LoadSettingsFile(settingsFile, &settings)) {
            std::cerr << "tunequiz-server: " << *err << "\n";
            return 2;
        }
    }
    if (!listen.empty()) settings.listen = listen;
    if (port >= 0) settings.port = port;
    if (!dataDir.empty()) settings.dataDir = dataDir;
    if (!database.empty()) {
        if (auto why = server::CheckDatabaseUrl(database)) {
            std::cerr << "tunequiz-server: " << *why << "\n";
            return 2;
        }
        settings.database = database;
    }
    if (!keysFile.empty()) settings.keysFile = keysFile;
    // The flag can only switch hide mode on; without it the value already in settings stands.
    if (hideMode) settings.hideMode = true;
    if (!contentDir.empty()) settings.contentDir = contentDir;
    if (!songsDir.empty()) settings.songsDir = songsDir;

    // SIGINT/SIGTERM are taken by a waiting thread, not by an asynchronous handler. A parent
    // may have left them ignored (background jobs ignore SIGINT); an ignored signal never
    // reaches sigwait, so the default disposition is restored first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it is set before the server exists. A thread with these
    // signals unblocked could receive one, and the default action would end the process without
    // Stop. A signal that arrives during Start stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    server::Server srv(settings);
    if (auto err = srv.Start()) {
        std::cerr << "tunequiz-server: " << *err << "\n";
        return 1;
    }
    std::printf("listening on http://%s:%d\n", srv.Listen().c_str(), srv.Port());
    // Into a pipe or file, stdout is fully buffered; without the flush, a parent process waiting
    // for this line would not see it.
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    engine::log::Info("signal {}: finishing requests and closing the store", sig);
    srv.Stop();
    engine::log::Info("stopped");
    return 0;
}
