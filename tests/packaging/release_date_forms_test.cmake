# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# The release date's other forms, against dates whose weekday and epoch seconds are known (from
# `date -u`): leap days, the turn of a century, the epoch itself, days and months below ten.
include(${PROJECT_SOURCE_DIR}/cmake/release_date.cmake)

set(cases
    "26 March 2014|2014-03-26|Wed, 26 Mar 2014 12:00:00 +0000|1395792000"
    "1 January 1970|1970-01-01|Thu, 01 Jan 1970 12:00:00 +0000|0"
    "29 February 2000|2000-02-29|Tue, 29 Feb 2000 12:00:00 +0000|951782400"
    "31 December 1999|1999-12-31|Fri, 31 Dec 1999 12:00:00 +0000|946598400"
    "1 March 2100|2100-03-01|Mon, 01 Mar 2100 12:00:00 +0000|4107542400"
    "05 January 2015|2015-01-05|Mon, 05 Jan 2015 12:00:00 +0000|1420416000")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 date)
  list(GET fields 1 iso)
  list(GET fields 2 rfc5322)
  list(GET fields 3 epoch)
  brx1_release_date_forms("${date}")
  set(got "${BRX1_RELEASE_DATE_ISO}|${BRX1_RELEASE_DATE_RFC5322}|${BRX1_RELEASE_EPOCH}")
  if(NOT got STREQUAL "${iso}|${rfc5322}|${epoch}")
    message("${date}: got '${got}', want '${iso}|${rfc5322}|${epoch}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} release date(s) converted wrongly")
endif()
