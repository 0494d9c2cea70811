# Update lists must be signed unless the update service is on this machine or the build says
# otherwise on purpose. lv_check_update_trust() stops the configuration on a build that would
# take lists unsigned from elsewhere, or on a key that cannot be one, and sets
# LV_UNSIGNED_UPDATES_REASON in the caller's scope (empty when a key is set).

# A loopback address: 127.0.0.0/8, ::1 or localhost.
function(lv_is_loopback_url url out)
    set(loopback FALSE)
    if(url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://(\\[[^]]*\\]|[^/:?#]*)")
        string(TOLOWER "${CMAKE_MATCH_1}" host)
        if(host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR host STREQUAL "localhost"
           OR host STREQUAL "[::1]")
            set(loopback TRUE)
        endif()
    endif()
    set(${out} ${loopback} PARENT_SCOPE)
endfunction()

function(lv_check_update_trust server key allow_unsigned)
    set(reason "")
    if(NOT key STREQUAL "")
        # Base64 of exactly 32 bytes: 43 characters, the last carrying 4 bits, then "=".
        string(LENGTH "${key}" length)
        if(NOT length EQUAL 44 OR NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
            message(FATAL_ERROR "LV_UPDATE_PUBKEY is not the Base64 text of a 32-byte Ed25519 "
                "public key (lumora-signlist keygen prints one): \"${key}\"")
        endif()
    else()
        lv_is_loopback_url("${server}" loopback)
        if(loopback)
            set(reason "the update service is on this machine (${server}) and no key is built in")
        elseif(allow_unsigned)
            set(reason "the build allows unsigned updates from ${server} (LV_ALLOW_UNSIGNED_UPDATES)")
        else()
            message(FATAL_ERROR "LV_UPDATE_SERVER ${server} is not on this machine, but "
                "LV_UPDATE_PUBKEY is empty: update lists would be taken unsigned. Set the key "
                "(lumora-signlist keygen), or -DLV_ALLOW_UNSIGNED_UPDATES=ON to mean it.")
        endif()
    endif()
    set(LV_UNSIGNED_UPDATES_REASON "${reason}" PARENT_SCOPE)
endfunction()

# Run as a script (cmake -DLV_UPDATE_SERVER=... -DLV_UPDATE_PUBKEY=... -P UpdateTrust.cmake):
# the same check, for the tests.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DEFINED LV_ALLOW_UNSIGNED_UPDATES)
        set(LV_ALLOW_UNSIGNED_UPDATES OFF)
    endif()
    lv_check_update_trust("${LV_UPDATE_SERVER}" "${LV_UPDATE_PUBKEY}"
        ${LV_ALLOW_UNSIGNED_UPDATES})
    message(STATUS "unsigned: ${LV_UNSIGNED_UPDATES_REASON}")
endif()
