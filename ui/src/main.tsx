import { createRoot } from 'react-dom/client';
import { App } from './App';
import { REAL_CLIENTS, installServices, selectServices } from './services';
import { readSettings } from './services/settings';
import { startCloudSync } from './services/sync/startCloudSync';
import './styles.css';

installServices(selectServices(readSettings(), REAL_CLIENTS));
startCloudSync();

createRoot(document.getElementById('root')!).render(<App />);
