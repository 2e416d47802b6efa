#include "store_rows.h"

UserRecord read_user(StoreRow& row) {
    UserRecord user;
    user.id = row.number(0);
    user.ident = row.text(1);
    user.tag = row.text(2);
    user.client_ident = row.text(3);
    user.client_tag = row.text(4);
    user.app_version = row.text(5);
    user.created = row.text(6);
    return user;
}

SessionRecord read_session(StoreRow& row) {
    SessionRecord session;
    session.id = row.text(0);
    session.user_id = row.number(1);
    session.created = row.text(2);
    session.last_seen = row.text(3);
    return session;
}

SubmissionRecord read_submission(StoreRow& row) {
    SubmissionRecord s;
    s.id = row.number(0);
    s.received = row.text(1);
    s.client_ident = row.text(2);
    s.user_ident = row.text(3);
    s.session_id = row.text(4);
    s.request_ident = row.text(5);
    s.data_type = row.text(6);
    s.subtype = row.text(7);
    s.submit_ident = row.text(8);
    s.encoding = row.text(9);
    s.payload = row.text(10);
    return s;
}

ExchangeRecord read_exchange(StoreRow& row) {
    ExchangeRecord e;
    e.id = row.number(0);
    e.received = row.text(1);
    e.kind = row.text(2);
    e.detail = row.text(3);
    e.remote = row.text(4);
    return e;
}

KeyGenerationRecord read_key_generation(StoreRow& row) {
    KeyGenerationRecord k;
    k.generation = row.number(0);
    k.created = row.text(1);
    k.public_key = row.text(2);
    k.sealed = row.text(3);
    k.age_s = row.number(4);
    return k;
}
