#pragma once

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// A real WebDAV server for tests: Debian's apache2 with mod_dav_fs, on
// 127.0.0.1 only, run from a configuration this header writes into a
// temporary folder of its own (server root, free port, pid file, logs,
// password file, and for https a certificate signed by a CA made for it).
// It is started when made, waited for until it takes connections, and
// stopped by its process id when destroyed (or, should the test program
// die, when its parent is gone). Run as root, apache drops to the user
// nobody for its workers, who then own the served files.
namespace testing_dav {

class DavServer {
  public:
    enum class Transport { Http, Https };

    explicit DavServer(Transport transport = Transport::Http) : transport_(transport) {
        if (!dir_.isValid()) throw std::runtime_error("DavServer: no temporary folder");
        root_ = dir_.path().toStdString();
        namespace fs = std::filesystem;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        for (const char* sub : {"www/dav", "logs", "run", "lock"}) fs::create_directories(at(sub));
        writeFile(at("passwords"), kUser + ":{SHA}" + sha1Base64(kPassword) + "\n");
        if (transport_ == Transport::Https) makeCertificates();
        if (::geteuid() == 0) giveToWorkers();
        for (int attempt = 0;; ++attempt) {
            port_ = freePort();
            writeFile(at("httpd.conf"), configuration());
            if (start()) break;
            stop();
            if (attempt == 4 || !contains(readFile(at("logs/error.log")), "in use"))
                throw std::runtime_error("DavServer: apache did not start:\n" +
                                         readFile(at("logs/error.log")) +
                                         readFile(at("logs/stderr.log")));
        }
    }
    ~DavServer() { stop(); }
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    static inline const std::string kUser = "sync-user";
    static inline const std::string kPassword = "app:密码 42";

    quint16 port() const { return port_; }
    // The collection a user would choose, on this server or, through a
    // proxy, on another port of 127.0.0.1.
    std::string collection(quint16 port = 0) const {
        return std::string(transport_ == Transport::Https ? "https" : "http") +
               "://127.0.0.1:" + std::to_string(port ? port : port_) + "/dav/";
    }
    // The folder the collection is kept in on disk.
    std::string davRoot() const { return at("www/dav"); }
    // The CA that signed the https server's certificate (PEM).
    std::string caCertificate() const { return readFile(at("ca.pem")); }

    // The requests the server has logged, one "METHOD status" per request,
    // from the mark (a count of requests) on; waits until there are at
    // least `expected` of them, since apache logs a request just after it
    // has answered it.
    std::size_t logMark() const { return logLines().size(); }
    std::vector<std::string> requestsSince(std::size_t mark, std::size_t expected) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<std::string> lines = logLines();
        while (lines.size() < mark + expected && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lines = logLines();
        }
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())),
                lines.end()};
    }

  private:
    std::string at(const std::string& sub) const { return root_ + "/" + sub; }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    static void writeFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("DavServer: cannot write " + path);
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string sha1Base64(const std::string& text) {
        return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1)
            .toBase64()
            .toStdString();
    }
    static quint16 freePort() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("DavServer: no free port");
        return probe.serverPort();
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::istringstream log(readFile(at("logs/access.log")));
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }

    void makeCertificates() const {
        const std::string ext = at("server.ext");
        writeFile(ext,
                  "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
                  "extendedKeyUsage=serverAuth\n");
        const std::vector<QStringList> steps = {
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Qingwu test CA",
             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"},
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
            {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}};
        for (const QStringList& step : steps) {
            QProcess openssl;
            openssl.setWorkingDirectory(QString::fromStdString(root_));
            openssl.start(QStringLiteral("openssl"), step);
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
                throw std::runtime_error("DavServer: openssl failed: " +
                                         openssl.readAllStandardError().toStdString());
        }
    }

    // apache's workers run as nobody: the served folder and the lock
    // database are theirs.
    void giveToWorkers() {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) throw std::runtime_error("DavServer: no user nobody");
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
        for (const char* sub : {"www", "www/dav", "lock", "run"}) {
            if (::chown(at(sub).c_str(), uid_, gid_) != 0)
                throw std::runtime_error("DavServer: cannot give " + at(sub) + " to nobody");
        }
    }

    std::string configuration() const {
        const std::string modules = "/usr/lib/apache2/modules/";
        std::string c;
        c += "ServerRoot \"" + root_ + "\"\n";
        c += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
        c += "ServerName 127.0.0.1\n";
        c += "PidFile \"" + at("run/httpd.pid") + "\"\n";
        c += "DefaultRuntimeDir \"" + at("run") + "\"\n";
        c += "ErrorLog \"" + at("logs/error.log") + "\"\nLogLevel warn\n";
        c +=
            "LogFormat \"%m %>s\" requests\nCustomLog \"" + at("logs/access.log") + "\" requests\n";
        for (const char* m : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic",
                              "authz_user", "dav", "dav_fs"})
            c += std::string("LoadModule ") + m + "_module " + modules + "mod_" + m + ".so\n";
        if (transport_ == Transport::Https) {
            c += "LoadModule ssl_module " + modules + "mod_ssl.so\n";
            c += "SSLEngine on\nSSLCertificateFile \"" + at("server.pem") +
                 "\"\nSSLCertificateKeyFile \"" + at("server.key") + "\"\n";
        }
        if (::geteuid() == 0)
            c += "User #" + std::to_string(uid_) + "\nGroup #" + std::to_string(gid_) + "\n";
        c += "StartServers 1\nServerLimit 2\nThreadsPerChild 16\nMaxRequestWorkers 32\n"
             "MinSpareThreads 4\nMaxSpareThreads 32\nTimeout 30\nKeepAlive On\n";
        c += "DavLockDB \"" + at("lock/DavLock") + "\"\n";
        c += "DocumentRoot \"" + at("www") + "\"\n";
        c += "<Directory \"" + at("www") + "\">\n  Require all denied\n</Directory>\n";
        c += "<Directory \"" + at("www/dav") +
             "\">\n  Dav On\n  AuthType Basic\n"
             "  AuthName \"sync\"\n  AuthBasicProvider file\n  AuthUserFile \"" +
             at("passwords") + "\"\n  Require valid-user\n</Directory>\n";
        return c;
    }

    // Starts apache in the foreground as a child of this process; true once
    // it takes connections.
    bool start() {
        const std::string conf = at("httpd.conf");
        const std::string out = at("logs/stderr.log");
        const char* const argv[] = {"/usr/sbin/apache2", "-f", conf.c_str(), "-DFOREGROUND",
                                    nullptr};
        const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("DavServer: fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(1);
            ::dup2(output, 1);
            ::dup2(output, 2);
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(output);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            if (probe.waitForConnected(200)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

    Transport transport_;
    QTemporaryDir dir_;
    std::string root_;
    quint16 port_ = 0;
    pid_t pid_ = -1;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// The server of this test program, of each transport: started by the first
// test that asks for it, stopped when the program ends.
inline DavServer& sharedDavServer(DavServer::Transport transport = DavServer::Transport::Http) {
    static std::map<DavServer::Transport, std::unique_ptr<DavServer>> servers;
    std::unique_ptr<DavServer>& server = servers[transport];
    if (!server) server = std::make_unique<DavServer>(transport);
    return *server;
}

}  // namespace testing_dav
