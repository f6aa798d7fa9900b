#pragma once
// The shop's delivery journal: a PostgreSQL database that every program of
// every PC of the shop records in, so that the card-name rule, the watch's
// memory and the journal's readers know what each PC delivered. A PC's
// programs write their entries to their own journal first and send them on
// (Take): the shop knows each entry by the PC's journal (its origin) and
// its number there, so an entry sent twice is kept once, and numbers its
// entries again in the order it took them. Open makes the schema or
// migrates it, one program at a time.
//
// Every call connects when no connection is up; a connection lost is made
// again once before the call fails. Failures throw JournalFault (ShopAway
// when the server cannot be reached, ShopRefused when it refuses).
#include "journal/local_journal_store.h"
#include "journal/shop_database.h"

#include <chrono>
#include <memory>
#include <optional>

class PostgresConnection;
struct PostgresError;

class ShopJournalStore final : public JournalStore {
  public:
    // A server found away is asked again only after `askAgainAfter`; the
    // calls meanwhile fail at once.
    static constexpr std::chrono::seconds AskAgainAfter{30};

    explicit ShopJournalStore(ShopDatabase database,
                              std::chrono::milliseconds askAgainAfter = AskAgainAfter);
    ~ShopJournalStore() override;

    std::optional<JournalFault> Open() override;
    bool IsOpen() const override { return connection_ != nullptr; }
    QString Path() const override { return database_.Name(); }

    // Takes the changes of the PC's journal `origin`, in their order, in one
    // transaction; what it took already it leaves as it is.
    void Take(const QString& origin, const QList<ShopOutboxItem>& items);

    std::optional<JournalEntry> Standing(const JournalController& controller,
                                         const Bytes& cardName) override;
    std::optional<JournalEntry> LastOfSource(const JournalController& controller,
                                             const QString& source, const QString& pc) override;
    void Read(const JournalQuery& query,
              const std::function<void(const JournalEntry&)>& take) override;
    std::optional<JournalEntry> Entry(int64_t sequence) override;
    std::optional<QByteArray> Body(const QByteArray& sha256) override;

    BodyKeeping Keeping() override;
    void SetKeeping(const BodyKeeping& keeping) override;

    int64_t Version() override;

  private:
    void Connect();
    void Migrate();
    void StoreBody(const ShopOutboxItem& item, int64_t sequence);
    void DropOldBodies(const BodyKeeping& keeping, int64_t now);
    int64_t Setting(const char* key, int64_t fallback);
    void SetSetting(const char* key, int64_t value);
    JournalFault FaultOf(const PostgresError& error) const;
    template <class Work> auto Guarded(Work&& work);

    ShopDatabase database_;
    std::chrono::milliseconds askAgainAfter_;
    std::unique_ptr<PostgresConnection> connection_;
    std::optional<JournalFault> awayFault_; // the last connect's, while not asked again
    std::chrono::steady_clock::time_point awaySince_{};
};
