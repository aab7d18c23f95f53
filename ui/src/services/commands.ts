import type { Commands } from './contract';

// The backend's commands as the interface calls them, typed by the contract
// written from the backend's own command table (contract.ts).
export type * from './contract';
export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]['args'];
export type CommandResult<C extends CommandName> = Commands[C]['result'];
// The arguments may be left out when every key may.
export type ArgsParam<C extends CommandName> = {} extends CommandArgs<C>
  ? [args?: CommandArgs<C>]
  : [args: CommandArgs<C>];

// The typed call: `invoke` from services/index.ts, or the bridge's.
export type Invoke = <C extends CommandName>(cmd: C, ...args: ArgsParam<C>) => Promise<CommandResult<C>>;
// A call that passes on records read from elsewhere (the cloud copy's
// documents): the name is checked here, the arguments by the backend.
export type InvokeByName = (cmd: CommandName, args?: Record<string, unknown>) => Promise<unknown>;
