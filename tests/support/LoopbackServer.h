#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 (any free port) for the web clients' tests: it answers from
// the handlers a test registers and keeps every request it was sent. The HTTPS form uses certificates
// made at test time (TestCertificates); nothing secret is kept in the tree.
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRunner.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// What a request brought with it.
struct SeenRequest {
    std::string path;
    httplib::Params params;
    httplib::Headers headers;
    std::string query;

    bool HasHeader(const std::string &name) const { return headers.find(name) != headers.end(); }
    std::string Header(const std::string &name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer() : server_(std::make_unique<httplib::Server>()) { Start(); }
    // HTTPS with the certificate and key files given.
    LoopbackServer(const std::string &certificate, const std::string &key)
        : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())) {
        if (!server_->is_valid())
            throw std::runtime_error("the TLS server did not take its certificate");
        Start();
    }
    ~LoopbackServer() {
        server_->stop();
        if (thread_.joinable())
            thread_.join();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    httplib::Server &Server() { return *server_; }
    int Port() const { return port_; }
    // "http://127.0.0.1:port" or "https://..."
    std::string Origin(bool tls) const {
        return (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
    }

    // Answers GET path with status and body; a later call for the same path replaces the answer.
    void Answer(const std::string &path, int status, std::string body,
                std::string type = "application/json") {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool known = answers_.count(path) != 0;
        answers_[path] = {status, std::move(body), std::move(type)};
        if (known)
            return;
        server_->Get(path, [this, path](const httplib::Request &, httplib::Response &res) {
            std::lock_guard<std::mutex> lock(mutex_);
            const Reply &reply = answers_[path];
            res.status = reply.status;
            res.set_content(reply.body, reply.type.c_str());
        });
    }

    std::vector<SeenRequest> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t RequestCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }
    SeenRequest LastRequest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.empty() ? SeenRequest{} : requests_.back();
    }

private:
    void Start() {
        // Kept before the answer goes out, so that a test sees the request once the client returns.
        server_->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard<std::mutex> lock(mutex_);
            std::string query;
            const size_t q = req.target.find('?');
            if (q != std::string::npos)
                query = req.target.substr(q + 1);
            requests_.push_back({req.path, req.params, req.headers, query});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("no loopback port");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 500 && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    struct Reply {
        int status = 200;
        std::string body, type;
    };
    std::mutex mutex_;
    std::vector<SeenRequest> requests_;
    std::map<std::string, Reply> answers_;
};

// A certificate authority and server certificates signed by it, made with the openssl command in a
// private folder for the life of the object.
class TestCertificates {
public:
    TestCertificates() : folder_("quorvane-certs") {
        MakeAuthority("ca");
        MakeAuthority("other-ca");
    }

    // The authority's certificate file (the one to trust), or the other authority's.
    std::string Authority() const { return folder_.Narrow("ca.pem"); }
    std::string OtherAuthority() const { return folder_.Narrow("other-ca.pem"); }

    // A server certificate for the subject-alternative-name text (such as "IP:127.0.0.1"), signed by
    // the named authority; returns the certificate's file, the key beside it as name.key.
    std::string MakeServer(const std::string &name, const std::string &altName,
                           const std::string &authority = "ca") {
        const std::string key = folder_.Narrow(name + ".key"), csr = folder_.Narrow(name + ".csr"),
                          pem = folder_.Narrow(name + ".pem"), ext = folder_.Narrow(name + ".ext");
        std::ofstream(ext) << "subjectAltName=" << altName
                           << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
        Run({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", key, "-out", csr, "-subj", "/CN=" + name});
        Run({"openssl", "x509", "-req", "-in", csr, "-CA", folder_.Narrow(authority + ".pem"), "-CAkey",
             folder_.Narrow(authority + ".key"), "-CAcreateserial", "-out", pem, "-days", "2", "-extfile",
             ext});
        return pem;
    }
    std::string KeyOf(const std::string &name) const { return folder_.Narrow(name + ".key"); }

private:
    void MakeAuthority(const std::string &name) {
        Run({"openssl",
             "req",
             "-x509",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:prime256v1",
             "-nodes",
             "-keyout",
             folder_.Narrow(name + ".key"),
             "-out",
             folder_.Narrow(name + ".pem"),
             "-days",
             "2",
             "-subj",
             "/CN=Quorvane test " + name,
             "-addext",
             "basicConstraints=critical,CA:TRUE",
             "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    }
    static void Run(const std::vector<std::string> &args) {
        std::string output;
        if (RunTool(args, &output) != 0)
            throw std::runtime_error("openssl failed: " + output);
    }

    TempFolder folder_;
};

// Trusts only the given authority (and the system's) for the life of the object: OpenSSL reads the
// default certificate file from SSL_CERT_FILE when a client loads the system bundle.
class ScopedTrustedAuthority {
public:
    explicit ScopedTrustedAuthority(const std::string &file) {
        if (const char *old = std::getenv("SSL_CERT_FILE"))
            old_ = old, hadOld_ = true;
        ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    }
    ~ScopedTrustedAuthority() {
        if (hadOld_)
            ::setenv("SSL_CERT_FILE", old_.c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }
    ScopedTrustedAuthority(const ScopedTrustedAuthority &) = delete;
    ScopedTrustedAuthority &operator=(const ScopedTrustedAuthority &) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
};

} // namespace test_support
