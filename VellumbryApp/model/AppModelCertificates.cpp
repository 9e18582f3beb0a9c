#include "AppModel.h"

#include "transport/PKCS12.h"

namespace vellumbry::app {

CancelToken AppModel::addClientCertificate(std::string p12, std::string passphrase, ClientCertificate made,
    std::function<void(std::optional<std::string>)> done)
{
    const CancelToken cancel;
    certificateImports_[made.id] = cancel;
    // The vault is the model's and outlives every worker; it may be called from any thread.
    CertificateVault* vault = &certificates_->vault();
    startWorker([this, vault, p12 = std::move(p12), passphrase = std::move(passphrase), made, cancel,
                    done = std::move(done)]() mutable -> std::function<void()> {
        std::optional<std::string> error;
        try {
            // Opening an old file derives its key slowly; storing waits for the keyring.
            const PKCS12::Contents contents = PKCS12::open(p12, passphrase);
            made.name = contents.name;
            made.expires = contents.expires;
            vault->store(p12, passphrase, made.id);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        return [this, vault, made, cancel, error, done = std::move(done)] {
            certificateImports_.erase(made.id);
            // Off the main thread, like every keyring call.
            const auto removeStored = [this, vault, id = made.id] {
                startWorker([vault, id]() -> std::function<void()> {
                    vault->remove(id);
                    return [] {};
                });
            };
            if (cancel.isCancelled()) {
                // Cancelled: nothing of it may stay behind. (When the model goes first, its
                // destructor takes it out.)
                if (!error)
                    removeStored();
                return;
            }
            if (error) {
                done(error);
                return;
            }
            const std::vector<ClientCertificate> before = certificates_->list();
            std::vector<ClientCertificate> list = before;
            list.push_back(made);
            certificates_->setList(std::move(list));
            try {
                certificates_->save();
            } catch (const std::exception& failure) {
                // No row survives a restart without the stored list: the import leaves no trace.
                certificates_->setList(before);
                removeStored();
                done(std::string(failure.what()));
                return;
            }
            announce("Added the certificate \u201C" + made.name + "\u201D.");
            done(std::nullopt);
        };
    });
    return cancel;
}

} // namespace vellumbry::app
